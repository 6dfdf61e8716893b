#pragma once

#include <LumerisHubTray/BuildEntry.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>
#include <LumerisHubTray/ManageActionsWidget.h>

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QTableWidgetItem;

namespace Ui {
class ManageView;
}

namespace kv {

class ConnectionHandler;
class GetExpirationDate;
class HubController;
class ManageInstallParc;

/// The manage page of the general frame: the builds of one project, distant
/// and kept on this computer, in a table with their creation and expiration
/// dates and the action buttons of each row, and the button that installs
/// a packed build through the pass-phrase dialog. Without the local VAZ
/// manager it shows how to install it instead. It holds no data of its
/// own: lists and requests are the connection handler's, the current
/// project the controller's. GUI thread only; the handler and the
/// controller (not owned) outlive it; owned by the general frame.
class LUMERISHUBTRAY_EXPORT ManageView : public QWidget {
  Q_OBJECT
public:
  /// The table's columns.
  enum Column { kKindColumn = 0, kNameColumn, kCreationColumn, kExpirationColumn, kActionsColumn, kColumnCount };

  /// What the install button shows.
  struct InstallButton {
    bool mVisible = false;
    bool mEnabled = false;
    QString mIconPath;
    QString mTooltip;
  };
  /// installed, serversState (3 started) and current: the local VAZ
  /// manager's settings and its servers' state.
  static InstallButton InstallButtonFor(bool installed, int serversState, bool current);

  /// The rows of one build id as the table lists them, in their order:
  /// the rows kept on this computer when there are any, else the last
  /// distant row. Linear in the number of rows.
  static std::vector<BuildEntry> ThinRows(const std::vector<BuildEntry>& rows);

  /// The last day of a rental ending at expiry (the day before its date,
  /// local time) and its text, "Mar 5, 2026" in English whatever the
  /// locale.
  static QDate LastRentalDay(const QDateTime& expiry);
  static QString DayText(const QDate& day);

  ManageView(ConnectionHandler* handler, HubController* controller, QWidget* parent);
  ~ManageView() override;

  QString errorMessage() const;
  /// Opens the pass-phrase dialog for the packed build at filePath, over
  /// the general window.
  void showInstallDialog(const QString& filePath);
  ManageInstallParc* installDialog() const;

Q_SIGNALS:
  void selectedProjectId(const QString& projectId, bool isUserAction);
  void startWait(int waitId, const QString& message, bool withProgress, bool showCancelButton);
  void stopWait();

public Q_SLOTS:
  void onProjectChanged(const QString& projectId, bool isUserAction);
  void onClearBuilds();
  void onBuildsRefreshed();
  void onStateChanged(int oldState, int newState);
  void on_installParcButton_clicked();
  void onActionFinished(const QString& error);
  void updateLocalServers();
  void on_projectComboBox_currentIndexChanged(int index);
  /// The build id is not used: the page has one error line.
  void onShowManageError(const QString& message, const QString& buildId = QString());

private:
  friend struct ManageViewTestAccess;

  /// The project list emptied, with the table.
  void clearProjects();
  /// The table filled with rows (already thinned), each with its actions
  /// paired with dialog.
  void showRows(const std::vector<BuildEntry>& rows, GetExpirationDate* dialog);
  /// The local manager's state as the rows' buttons need it: one read of
  /// its settings file for the whole table.
  ManageActionsWidget::LocalManager localManager() const;
  /// The item of a cell, created when missing.
  QTableWidgetItem* tableItem(int row, int column);

  std::unique_ptr<Ui::ManageView> mUi;
  ConnectionHandler* mHandler;
  HubController* mController;
  /// A child of this page's parent; deleted with the page unless the
  /// parent went first.
  QPointer<ManageInstallParc> mInstallDialog;
};

} // namespace kv
