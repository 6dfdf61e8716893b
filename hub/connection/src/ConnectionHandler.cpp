#include <LumerisHubTray/ConnectionHandler.h>

#include <LumerisHubTray/HubSettings.h>

#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>

namespace kv {

namespace {

const QString kExpectedLocalServersVersion = QStringLiteral("6.0.0");

} // namespace

ConnectionHandler::ConnectionHandler(HubController* controller, const QString& localManagerSettingsPath,
                                     const QString& hubSettingsPath, const QString& handOverBlockId)
    : mController(controller),
      mLocalManagerSettingsPath(localManagerSettingsPath),
      mHubSettingsPath(hubSettingsPath),
      mHandOverBlockId(handOverBlockId) {
  if (auto* application = qobject_cast<qz::qzHandleSuspendAndCloseQApplication*>(QCoreApplication::instance())) {
    application->setShutdownBlockReason(
        QStringLiteral("3dAvavi Lumeris is running, please close the application manually"));
    application->setBlockShutdown(false);
  }
}

ConnectionHandler::~ConnectionHandler() = default;

void ConnectionHandler::setState(int state) {
  const int old = mState;
  std::printf("going from %d to %d\n", old, state);
  std::fflush(stdout);
  mState = state;
  Q_EMIT stateChanged(old, state);
}

int ConnectionHandler::offlineState() {
  bool current = false;
  return readLocalServerSettings(current) && current ? 2 : 1;
}

void ConnectionHandler::start(QString& /*error*/) {
  if (mState == 0) setState(offlineState());
}

bool ConnectionHandler::poll() {
  // No local servers run yet, so a requested end comes at once.
  return !mQuitRequested;
}

bool ConnectionHandler::readLocalServerSettings(bool& current) {
  const auto settings = HubSettings::Open(mLocalManagerSettingsPath);
  const bool installed = settings->value(QStringLiteral("localserver/pgport"), 0u).toUInt() != 0;
  mLocalServersVersion = settings->value(QStringLiteral("localserver/version"), QStringLiteral("2.0.0")).toString();
  current = mLocalServersVersion == kExpectedLocalServersVersion;
  return installed;
}

int ConnectionHandler::getLocalServersStatus(QString& statusText) const {
  statusText.clear();
  return kLocalServersStopped;
}

void ConnectionHandler::onActionCalled(const QString& actionName) {
  if (actionName == QLatin1String("Exit")) {
    mQuitRequested = true;
    setState(23);
  }
}

} // namespace kv
