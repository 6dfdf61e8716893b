#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

class QMenu;

namespace kv {

namespace client {
class AboutDialog;
}

class ConnectionHandler;
class GetExpirationDate;
class ExtensionsWidget;
class HubController;
class HubGeneral;
class Login;
class Splashscreen;
class WaitWidget;

/// The hub's frameless main window. It holds the login page (states 1 and
/// 2) and the general frame (state 3), one visible at a time, and replaces
/// itself by the splash page, a window of its own, while the viewer starts
/// (state 4); while the viewer runs (state 5) neither shows. It owns the
/// waiting overlay, which says "Initializing" until `initializePages`, the
/// help menu, the extensions panel and the About dialog, routes error messages to the page
/// visible for the handler's state and comes forward on request. GUI
/// thread only; the handler and the controller (not owned) outlive it;
/// owned by the controller.
class LUMERISHUBTRAY_EXPORT HubWidget : public QWidget {
  Q_OBJECT
public:
  HubWidget(ConnectionHandler* handler, HubController* controller, QWidget* parent);
  ~HubWidget() override;

  /// Builds the pages once; later calls do nothing.
  void initializePages();
  /// These are null before `initializePages`.
  Login* loginPage() const { return mLoginPage; }
  HubGeneral* generalFrame() const { return mGeneralFrame; }
  Splashscreen* splashPage() const { return mSplashPage; }
  QMenu* helpMenu() const { return mHelpMenu; }
  ExtensionsWidget* extensionsPanel() const { return mExtensionsPanel; }
  client::AboutDialog* aboutDialog() const { return mAboutDialog; }
  WaitWidget* waitWidget() const { return mWaitWidget; }
  /// The expiry date dialog the manage page's rows share, resized to cover
  /// this window; null before `initializePages`.
  GetExpirationDate* datePicker() const;
  /// The general frame's current project; empty before the pages exist.
  QString currentProjectId() const;
  /// Installs the packed build at path through the manage page.
  void installPackedBuild(const QString& path);

Q_SIGNALS:
  void actionCalled(const QString& actionName);

public Q_SLOTS:
  void onActionCalled(const QString& actionName);
  /// Shows, raises and activates the window unless the viewer starts or
  /// runs (in state 3 the build list is refreshed); the window asks for
  /// the user's attention in every case.
  void trySetVisible();
  void dispatchErrorMessage(const QString& errorMessage);
  void onStateChanged(int oldState, int newState);
  void onExtensionAction();
  void onUserManualAction();
  void onAboutAction();

private:
  void applyState(int state);

  ConnectionHandler* mHandler;
  HubController* mController;
  WaitWidget* mWaitWidget;
  Login* mLoginPage = nullptr;
  HubGeneral* mGeneralFrame = nullptr;
  /// A top-level window: deleted by the destructor.
  Splashscreen* mSplashPage = nullptr;
  GetExpirationDate* mDatePicker = nullptr;
  ExtensionsWidget* mExtensionsPanel = nullptr;
  QMenu* mHelpMenu = nullptr;
  client::AboutDialog* mAboutDialog = nullptr;
};

} // namespace kv
