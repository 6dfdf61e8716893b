#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

class QLabel;

namespace kv {

class ConnectionHandler;
class HubController;
class Login;

/// The hub's frameless main window. It follows the connection handler's
/// state (login page in states 1 and 2, hidden while the viewer starts or
/// runs), routes error messages to the visible page and comes forward on
/// request. Until `initializePages` it shows "Initializing". So far its only
/// page is the login page; the general frame and the splash page join
/// later. GUI thread only; owned by the controller.
class LUMERISHUBTRAY_EXPORT HubWidget : public QWidget {
  Q_OBJECT
public:
  HubWidget(ConnectionHandler* handler, HubController* controller, QWidget* parent);
  ~HubWidget() override;

  /// Builds the pages once; later calls do nothing.
  void initializePages();
  /// Null before `initializePages`.
  Login* loginPage() const { return mLoginPage; }
  /// Installs the packed build at path through the manage page, which
  /// joins later: until then the request is logged and dropped.
  void installPackedBuild(const QString& path);

public Q_SLOTS:
  void onActionCalled(const QString& actionName);
  /// Shows, raises and activates the window unless the viewer starts or
  /// runs; the window asks for the user's attention in every case.
  void trySetVisible();
  void dispatchErrorMessage(const QString& errorMessage);
  void onStateChanged(int oldState, int newState);

Q_SIGNALS:
  void actionCalled(const QString& actionName);

private:
  void applyState(int state);

  ConnectionHandler* mHandler;
  HubController* mController;
  QLabel* mInitializing;
  Login* mLoginPage = nullptr;
};

} // namespace kv
