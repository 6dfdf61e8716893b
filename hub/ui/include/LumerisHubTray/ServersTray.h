#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace kv {

class ConnectionHandler;
class UsersHandler;

/// The hub's icon in the notification area and its menu. So far the menu
/// holds "Exit"; the entries that follow the handler's state join later.
/// A desktop without a notification area shows nothing. GUI thread only;
/// owned by the controller.
class LUMERISHUBTRAY_EXPORT ServersTray : public QObject {
  Q_OBJECT
public:
  ServersTray(ConnectionHandler* handler, UsersHandler* users);
  ~ServersTray() override;

Q_SIGNALS:
  /// One of the hub's action names ("Exit", ...).
  void actionCalled(const QString& actionName);
  /// The icon was clicked.
  void activated();

private:
  ConnectionHandler* mHandler;
  UsersHandler* mUsers;
  std::unique_ptr<QMenu> mMenu;
  std::unique_ptr<QSystemTrayIcon> mIcon;
};

} // namespace kv
