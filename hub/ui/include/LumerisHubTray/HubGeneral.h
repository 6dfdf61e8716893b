#pragma once

#include <LumerisHubTray/BuildEntry.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace Ui {
class HubGeneral;
}

namespace qz {
class qzMovableObject;
}

namespace kv {

class ConnectionHandler;
class HubController;
class ManageView;
class ParametersView;
class ProjectView;

/// The signed-in view of the main window: header (connection mode, SSL
/// warning, local servers button with its menu, extensions, close), the
/// tabs PROJECT / MANAGE / PROFILE with the account button, and the pages.
/// It follows the connection handler's state, keeps the current project,
/// shows a tray balloon when projects or builds appear, and relays the
/// pages' wait requests. Object names of the form are interface (slots are
/// bound by name). GUI thread only; the handler and the controller (not
/// owned) outlive it; owned by the main window.
class LUMERISHUBTRAY_EXPORT HubGeneral : public QWidget {
  Q_OBJECT
public:
  /// Page bits, selected by the action names "Project", "Manage" and
  /// "Parameters".
  enum Page { kProjectPage = 1, kManagePage = 2, kParametersPage = 4 };

  /// What the local servers button shows for a status of the servers
  /// thread: its tooltip, its icon (empty for an unknown status) and the
  /// entries of its menu.
  struct ServersButton {
    QString mTooltip;
    QString mIconPath;
    bool mStart = false;
    bool mStopAndRestart = false;
  };
  /// installed and current: the local VAZ manager's settings.
  static ServersButton LocalServersButton(int status, bool installed, bool current);

  HubGeneral(ConnectionHandler* handler, HubController* controller, QWidget* parent);
  ~HubGeneral() override;

  void showPage(const QString& actionName);
  /// The bit of the checked tab.
  int currentPage() const;
  void showErrorOnPage(const QString& message);
  /// The current project if still listed, else the account's remembered
  /// one, else the first project by name; empty without projects.
  QString chooseProjectId() const;
  const QString& currentProjectId() const { return mCurrentProjectId; }
  void installPackedBuild(const QString& fileName);

  ProjectView* projectPage() const { return mProjectPage; }
  /// Null when the local account is not allowed.
  ManageView* managePage() const { return mManagePage; }
  ParametersView* parametersPage() const { return mParametersPage; }
  QMenu* localServersMenu() const { return mLocalServersMenu.get(); }
  QMenu* accountMenu() const { return mAccountMenu.get(); }

Q_SIGNALS:
  void actionCalled(const QString& actionName);
  void startWait(int waitId, const QString& message, bool withProgress, bool showCancelButton);
  void stopWait();

public Q_SLOTS:
  void on_projectButton_clicked();
  void on_manageButton_clicked();
  void on_parametersButton_clicked();
  void on_closeButton_clicked();
  void on_extensionButton_clicked();
  void onDirectoryConnectionChanged();
  void onGoOnline();
  void onBuildsRefreshed();
  void onLocalServerStatusChanged();
  void startLocalServers();
  void stopLocalServers();
  void restartLocalServers();
  void onSwitchAccount();
  void onStateChanged(int oldState, int newState);
  void onProjectChanged(const QString& projectId, bool isUserAction);
  void updateLogin();

private:
  using tKnownBuilds = std::map<QString, std::vector<BuildEntry>>;

  void rebuildAccountMenu(bool withAccountInformation);
  /// Hands the current project to the pages.
  void forwardCurrentProject(bool isUserAction);
  /// The request of one of the three server buttons: wait id and text
  /// shown when the handler accepts.
  void requestServers(bool (ConnectionHandler::*request)(QString&), int waitId, const QString& message);

  std::unique_ptr<Ui::HubGeneral> mUi;
  ConnectionHandler* mHandler;
  HubController* mController;
  ProjectView* mProjectPage = nullptr;
  ManageView* mManagePage = nullptr;
  ParametersView* mParametersPage = nullptr;
  std::unique_ptr<qz::qzMovableObject> mMover;
  std::unique_ptr<QMenu> mAccountMenu;
  std::unique_ptr<QMenu> mLocalServersMenu;
  std::unique_ptr<QAction> mStartAction;
  std::unique_ptr<QAction> mStopAction;
  std::unique_ptr<QAction> mRestartAction;
  QString mCurrentProjectId;
  tKnownBuilds mKnownBuilds;
};

} // namespace kv
