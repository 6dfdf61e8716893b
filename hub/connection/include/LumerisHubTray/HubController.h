#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QObject>
#include <QString>
#include <QStringList>

class QSettings;
class QTimer;

namespace kv {

class ConnectionHandler;
class HubWidget;
class ServersTray;
class UsersHandler;

/// The root object of a running hub: owns the connection handler, the
/// users handler, the tray, the main window, the hub's settings and the
/// 100 ms timer that drives the handler's poll; answers the requests of a
/// second start (`parseMessage`) and ends the event loop once the handler
/// allows it. GUI thread only; `launchHub` creates and destroys it.
class LUMERISHUBTRAY_EXPORT HubController : public QObject {
  Q_OBJECT
public:
  HubController(const QString& localManagerSettingsPath, const QString& hubSettingsPath,
                const QString& handOverBlockId);
  ~HubController() override;

  /// Starts the timer and completes the handler's start-up.
  void start();
  /// Makes `Security/verifySSLPeer` (default true) the HTTP library's TLS
  /// verification again, and any address family its resolution policy.
  void restoreNetworkDefaults();

  UsersHandler* usersHandler() const { return mUsersHandler; }
  QSettings* settings() const { return mSettings; }
  HubWidget* hubWidget() const { return mHubWidget; }
  ServersTray* tray() const { return mTray; }
  /// The main window's current project id (empty before its pages exist).
  QString currentProject() const;
  ConnectionHandler* connectionHandler() const { return mConnectionHandler; }

  /// The strings of a single-instance message: Base64 of a Qt data stream
  /// holding a 32-bit count and that many strings. Outside input: whatever
  /// it holds gives the strings read before the data ended or went wrong.
  static QStringList DecodeMessage(const QString& message);

Q_SIGNALS:
  void parcelaInstalled(const QString& pFileName);
  void buildsRefreshed();
  void buildsCleared();
  void showErrorMessage(const QString& message);

public Q_SLOTS:
  void parseMessage(const QString& pMessage);
  void onInstallParcela(const QString& pFileName);
  void onTimeout();
  void onActionCalled(const QString& pActionCalled);
  void showParcelaError();
  void onHandlerReady(int pOldState, int pNewState);

private:
  ServersTray* mTray = nullptr;
  ConnectionHandler* mConnectionHandler = nullptr;
  HubWidget* mHubWidget = nullptr;
  UsersHandler* mUsersHandler = nullptr;
  QTimer* mTimer = nullptr;
  QSettings* mSettings = nullptr;
};

} // namespace kv
