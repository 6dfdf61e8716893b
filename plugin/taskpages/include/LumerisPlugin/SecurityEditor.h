#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/Container.h>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace Ui {
class SecurityEditor;
}

namespace kv::client {

/// The access rights of a task for the user's teams: one SecurityTeamRecord
/// per team over a working copy of the task's descriptor. Nothing reaches the
/// task until the caller takes the copy with getSecurityDescriptor and
/// stores it. Owns its form, its rows and the copy. GUI thread only.
class LUMERISPLUGIN_EXPORT SecurityEditor : public QWidget {
  Q_OBJECT

public:
  /// Team uuid and team name, as the common services give the user's teams.
  using tTeams = std::vector<std::pair<QString, QString>>;

  explicit SecurityEditor(QWidget* parent = nullptr);
  ~SecurityEditor() override;

  /// Replaces the rows: one per team, in the order given, over a copy of the
  /// descriptor; "Can edit" is offered only when editable.
  void setSecurityDescriptor(bool editable, const asset::Container::SecurityDescriptor& descriptor,
                             const tTeams& teams);
  /// The edited copy; when it names no writer at all, the user (UTF-8 id) is
  /// made reader and writer first, so that a task never loses its last
  /// writer here.
  asset::Container::SecurityDescriptor getSecurityDescriptor(const QByteArray& userId);

private:
  std::unique_ptr<Ui::SecurityEditor> mUi;
  asset::Container::SecurityDescriptor mDescriptor;
};

} // namespace kv::client
