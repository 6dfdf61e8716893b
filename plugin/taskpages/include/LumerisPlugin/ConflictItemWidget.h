#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/ContainerInterface.h>

#include <QWidget>

#include <cstddef>
#include <memory>

namespace Ui {
class ConflictItemWidget;
}

namespace kv::client {

/// One version of a task in the conflicts dialog: who saved it, when and
/// where, with the button that keeps it (upload for the local version,
/// download for a cloud one), or the message that the cloud has none.
/// Owns its form; created hidden. GUI thread only.
class LUMERISPLUGIN_EXPORT ConflictItemWidget : public QWidget {
  Q_OBJECT
public:
  explicit ConflictItemWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~ConflictItemWidget() override;

  /// Shows the saved version `information` standing for `index`; `local`
  /// offers the upload, otherwise the download.
  void setTaskVersion(std::size_t index,
                      const asset::ContainerInterface::ContainerRevisionInformation& information,
                      bool local);
  /// Shows that the cloud has no version: deleted there, or never known.
  void setMissing(std::size_t index, bool deleted);

signals:
  /// The item's button was clicked.
  void itemClicked(std::size_t pId, bool pIsLocalTask);

private slots:
  void on_mAction_clicked();

private:
  std::unique_ptr<Ui::ConflictItemWidget> mForm;
  std::size_t mIndex = 0;
  bool mLocal = false;
};

} // namespace kv::client
