#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/Container.h>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>

class QResizeEvent;

namespace Ui {
class SecurityTeamRecord;
}

namespace kv::client {

/// One row of the access-rights editor: a team's name (elided to the row,
/// whole as tool tip) and its choice of "No rights", "Can view" and, when
/// editable, "Can edit". Each change is written at once into the descriptor
/// given, as 0, 1 or 3 for the team; building the row already writes 3 for
/// a team that holds the write right, so that a writer is always a reader.
/// The descriptor (not null) is not owned and must outlive the row; the
/// team is copied. GUI thread only.
class LUMERISPLUGIN_EXPORT SecurityTeamRecord : public QWidget {
  Q_OBJECT

public:
  /// Team uuid and team name.
  using tTeam = std::pair<QString, QString>;

  SecurityTeamRecord(bool editable, const tTeam& team,
                     asset::Container::SecurityDescriptor* descriptor, QWidget* parent = nullptr);
  ~SecurityTeamRecord() override;

protected slots:
  void on_readButton_toggled(bool checked);
  void on_writeButton_toggled(bool checked);
  void on_comboBox_currentIndexChanged(int index);
  /// The label shows the team name elided to the label's width.
  void elideText();

protected:
  /// Elides again once the layout has given the label its new width.
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Record {
    tTeam mTeam;
    asset::Container::SecurityDescriptor* mDescriptor;
    QByteArray mTeamId;
    bool mElisionPending = false;
  };

  /// Read + 2 x write, as the two buttons now show.
  void storeButtonRights();

  std::unique_ptr<Ui::SecurityTeamRecord> mUi;
  Record mRecord;
};

} // namespace kv::client
