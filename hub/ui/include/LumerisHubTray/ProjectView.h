#pragma once

#include <LumerisHubTray/BuildEntry.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <memory>

class QAction;
class QMenu;

namespace Ui {
class ProjectView;
}

namespace kv {

class ConnectionHandler;
class HubController;

/// The page from which a build is opened: the project list (`dmuComboBox`,
/// user data the project id), the build list of the chosen project
/// (`buildsComboBox`, user data [build id, kind, ready, downloadable pack]),
/// START and the error line; a context menu reloads the build list or
/// downloads a build's packed file. It holds no data of its own: lists,
/// state and requests are the connection handler's, the current account
/// the users handler's. GUI thread only; the handler and the controller
/// (not owned) outlive it; owned by the general frame.
class LUMERISHUBTRAY_EXPORT ProjectView : public QWidget {
  Q_OBJECT
public:
  ProjectView(ConnectionHandler* handler, HubController* controller, QWidget* parent);
  ~ProjectView() override;

  /// A build row's text in the list: "comment - date", " [Local]" for a
  /// build kept on this computer, then " - on error" unless it is ready.
  static QString BuildItemText(const BuildEntry& row);

  /// The enabled state follows the selected build; for the frame and tests.
  QAction* downloadAction() const { return mDownloadAction; }
  QMenu* contextMenu() const { return mMenu; }

Q_SIGNALS:
  /// The user chose another project in the list; refills never send it.
  void selectedProjectId(const QString& projectId, bool isUserAction);

public Q_SLOTS:
  void onProjectChanged(const QString& projectId);
  void setErrorMessage(const QString& text);
  void synchronizeBuilds();
  void downloadParcela();
  void onClearBuilds();
  void onBuildsRefreshed();
  void startWaiter();
  void stopWaiter();
  void on_startButton_clicked();
  void on_dmuComboBox_currentIndexChanged(int index);
  void on_buildsComboBox_currentIndexChanged(int index);
  void onStateChanged(int oldState, int newState);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void updateStartButton();
  /// The selected row's build id (empty when none) and its kind.
  QString currentBuild(int& kind) const;

  std::unique_ptr<Ui::ProjectView> mUi;
  ConnectionHandler* mHandler;
  HubController* mController;
  QMenu* mMenu;
  QAction* mSynchronizeAction;
  QAction* mDownloadAction;
};

} // namespace kv
