/*
 * Builds the connection handler, the users handler, the tray and the window, and wires them
 * together. start() runs a timer whose ticks poll the connection handler, and the application
 * quits once poll() returns false. Actions from the tray and from the window both arrive at
 * onActionCalled, which passes them to the handler and then to the window. Messages from another
 * instance come in through parseMessage, which shows the window or starts an installation after
 * checking that the hub is ready for it.
 */
#include <LumerisHubTray/HubController.h>

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/HubWidget.h>
#include <LumerisHubTray/Login.h>
#include <LumerisHubTray/NetworkThread.h>
#include <LumerisHubTray/ServersTray.h>
#include <LumerisHubTray/UsersHandler.h>

#include <qzSingleApplication/qzSingleInstanceMessage.h>

#include <HttpKit/HttpKitInit.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

namespace kv {

HubController::HubController(const QString& localManagerSettingsPath, const QString& hubSettingsPath,
                             const QString& handOverBlockId) {
  mTimer = new QTimer();
  mSettings = HubSettings::Open(HubSettings::HubSettingsPath()).release();
  // Made before the users handler, the tray and the window, as each of them is given this pointer.
  mConnectionHandler = new ConnectionHandler(this, localManagerSettingsPath, hubSettingsPath, handOverBlockId);
  mUsersHandler = new UsersHandler(mConnectionHandler, nullptr);
  mTray = new ServersTray(mConnectionHandler, mUsersHandler);
  mHubWidget = new HubWidget(mConnectionHandler, this, nullptr);

  // Queued, so that onHandlerReady runs from the event loop and not in the middle of the handler's
  // own state change.
  connect(mConnectionHandler, &ConnectionHandler::stateChanged, this, &HubController::onHandlerReady,
          Qt::QueuedConnection);
  connect(mConnectionHandler, &ConnectionHandler::buildsCleared, this, &HubController::buildsCleared,
          Qt::QueuedConnection);
  connect(this, &HubController::parcelaInstalled, this, &HubController::onInstallParcela, Qt::QueuedConnection);
  connect(mTray, &ServersTray::actionCalled, this, &HubController::onActionCalled);
  connect(mHubWidget, &HubWidget::actionCalled, this, &HubController::onActionCalled);
  connect(mTray, &ServersTray::activated, mHubWidget, &HubWidget::trySetVisible);

  // Ten polls a second; the timer stays idle until start().
  mTimer->setInterval(100);
  connect(mTimer, &QTimer::timeout, this, &HubController::onTimeout);
  mHubWidget->show();
}

HubController::~HubController() {
  delete mSettings;
  delete mHubWidget;
  delete mUsersHandler;
  delete mConnectionHandler;
  delete mTray;
  delete mTimer;
}

void HubController::start() {
  mTimer->start();
  QString error;
  mConnectionHandler->start(error);
}

// Resets settings that hold for the whole process, so that one session's choices do not reach the
// next sign-in. Certificate checking follows the settings file and is on when the key is absent.
void HubController::restoreNetworkDefaults() {
  if (mSettings)
    qz::SetVerifySSLCertByDefault(mSettings->value(QStringLiteral("Security/verifySSLPeer"), true).toBool());
  qz::SetDefaultHostNameResolutionPolicy(qz::http::HNRP_Whatever);
  NetworkThread::ClearUserConsent();
}

QStringList HubController::DecodeMessage(const QString& message) { return qz::qzSingleInstanceMessage::Decode(message); }

void HubController::parseMessage(const QString& pMessage) {
  const QStringList strings = DecodeMessage(pMessage);
  if (strings.isEmpty()) return;
  const QString& request = strings.front();
  if (request == QLatin1String("-installparcela")) {
    // The checks depend on their order: readLocalServerSettings fills `current`, which the check
    // after it reads, and the servers' status is asked last. The first failing check decides the
    // message. State 3 is the one that counts as logged in here.
    const char* refusal = nullptr;
    bool current = false;
    QString statusText;
    if (mConnectionHandler->currentState() != 3)
      refusal = "An parcela cannot be installed right now, you must be logged in to install";
    else if (!mConnectionHandler->readLocalServerSettings(current))
      refusal = "An parcela cannot be installed right now, the local VAZ Manager is not installed";
    else if (!current)
      refusal = "An parcela cannot be installed right now, the local VAZ Manager is out of date";
    else if (mConnectionHandler->getLocalServersStatus(statusText) != ConnectionHandler::kLocalServersRunning)
      refusal = "An parcela cannot be installed right now, the local VAZ Manager is not up and running";
    if (refusal) {
      mHubWidget->dispatchErrorMessage(QCoreApplication::translate("", refusal));
      return;
    }
    // A peer's message without the path is not a request.
    if (strings.size() < 2) return;
    mHubWidget->trySetVisible();
    mHubWidget->installPackedBuild(strings.at(1));
    return;
  }
  if (request == QLatin1String("-restore")) mHubWidget->trySetVisible();
}

void HubController::onInstallParcela(const QString& /*pFileName*/) {
  start();
  // The delay lets the event loop run first, so that pending state changes are handled before the
  // login page is looked for.
  QTimer::singleShot(10, this, &HubController::showParcelaError);
}

// The login page may not exist yet; the method then schedules itself again every 10 ms until it
// does.
void HubController::showParcelaError() {
  Login* login = mHubWidget->loginPage();
  if (!login) {
    QTimer::singleShot(10, this, &HubController::showParcelaError);
    return;
  }
  login->showErrorMessage(QCoreApplication::translate(
      "HubController", "Cannot install an parcela if the user is not logged in and the Local VAZ Manager is not started"));
}

QString HubController::currentProject() const { return mHubWidget->currentProjectId(); }

void HubController::onTimeout() {
  // A false result means that the handler has finished. quit() only asks the event loop to end, so
  // stopping the timer keeps a further tick from polling again.
  if (mConnectionHandler->poll()) return;
  QCoreApplication::quit();
  mTimer->stop();
}

void HubController::onActionCalled(const QString& pActionCalled) {
  mConnectionHandler->onActionCalled(pActionCalled);
  mHubWidget->onActionCalled(pActionCalled);
  // The defaults come back last, after the handler and the window have both dealt with the logout.
  if (pActionCalled == QLatin1String("Logout") && mSettings) restoreNetworkDefaults();
}

void HubController::onHandlerReady(int pOldState, int /*pNewState*/) {
  // The pages are set up when the handler leaves state 0, whatever state it enters; later changes
  // do not touch them here.
  if (pOldState == 0) mHubWidget->initializePages();
}

} // namespace kv
