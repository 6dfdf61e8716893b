#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;
class QSignalMapper;

namespace kv {

class ConnectionHandler;
class UsersHandler;

/// The hub's icon in the notification area and its menu. The menu follows
/// the connection handler's state: "Login" while signed out (the icon then
/// hides, the main window shows the login page), the pages and "Log out"
/// while signed in, nothing in the other states. Every entry sends one of
/// the hub's action names through `actionCalled`; a single left click
/// sends `activated`. A desktop without a notification area shows nothing.
/// GUI thread only; the handlers (not owned) outlive it; owned by the
/// controller.
class LUMERISHUBTRAY_EXPORT ServersTray : public QObject {
  Q_OBJECT
public:
  ServersTray(ConnectionHandler* handler, UsersHandler* users);
  ~ServersTray() override;

  /// The icon, for the controller and for tests reading its menu.
  QSystemTrayIcon* trayIcon() const { return mTrayIcon.get(); }

Q_SIGNALS:
  /// One of the hub's action names ("Login", "Logout", "Project", "Manage",
  /// "Parameters", "ShowLog", "Exit").
  void actionCalled(const QString& pActionName);
  void activated();

public Q_SLOTS:
  /// An information balloon shown for 10 s.
  void onMsgShown(const QString& pMsgTitle, const QString& pMsg);
  void onStateChanged(int pOldState, int pNewState);
  void updateTrayMenu();
  void onTrayIconActivated(QSystemTrayIcon::ActivationReason pActiveReason);

private:
  friend struct ServersTrayTestAccess;

  std::unique_ptr<QMenu> mMenu;
  std::unique_ptr<QSystemTrayIcon> mTrayIcon;
  QAction* mShowLogAction;
  QAction* mExitAction;
  QAction* mLoginAction;
  QAction* mLogoutAction;
  QAction* mProjectAction;
  QAction* mManageAction;
  QAction* mProfileAction;
  std::unique_ptr<QSignalMapper> mSignalMapper;
  ConnectionHandler* mConnectionHandler;
  UsersHandler* mUsersHandler;
  /// The last balloon's title and text: no tray under a test display shows
  /// them.
  QString mLastMsgTitle;
  QString mLastMsg;
};

} // namespace kv
