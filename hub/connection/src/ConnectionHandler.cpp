/*
 * Runs the hub's connection as a state machine on the GUI thread. Requests set a state and hand
 * the work to the network thread, the servers thread or the local manager, whose queued signals
 * come back as slots that raise session flags. onConnectStatusUpdate() weighs those flags and,
 * once the local and the directory side are both settled, ends the waiting state with its signal.
 * A regularly called poll() does the deferred part: disconnecting, requesting the list, collecting
 * proxy measurements and watching the viewer. Opening a build ends with a record written into the
 * shared block the viewer reads.
 */
#include <LumerisHubTray/ConnectionHandler.h>

#include <LumerisHubTray/BuildListReader.h>
#include <LumerisHubTray/BuildRows.h>
#include <LumerisHubTray/DesktopOpener.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/LumerisHubTrayVersion.h>
#include <LumerisHubTray/NetworkThread.h>
#include <LumerisHubTray/ProxyAccessReader.h>
#include <LumerisHubTray/ProxyChoice.h>
#include <LumerisHubTray/ServersThread.h>
#include <LumerisHubTray/UsersHandler.h>
#include <LumerisHubTray/VerdanceProxy.h>

#include "LocalSuperuser.h"

#include <AppWidgetKit/AccountItem.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/IcmpHostStatRetriever.h>
#include <HttpKit/Url.h>
#include <MigrationEngine/BuildPacker.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <SplashShared/SplashSharedMemory.h>
#include <qzGlView/qzGlViewInit.h>
#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSettings>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdio>

namespace kv {

namespace {

// Compared as a whole string with the version in the local manager's settings: "6.0.1" counts as
// out of date just as "5.0.0" does.
const QString kExpectedLocalServersVersion = QStringLiteral("6.0.0");
const QString kViewerProgramName = QStringLiteral("3DAvaviLumeris.x64");

// One folder for the whole process, made on first use, so it can be set before a handler exists.
// Empty selects the default in ensureViewerRunning().
QString& viewerFolder() {
  static QString folder;
  return folder;
}

qz::qzLogObject logLine(qz::qzLogType type) {
  return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr());
}

QString translated(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

std::string utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Null when the program runs with another application class; callers then go without suspend
// handling and keep-awake.
qz::qzHandleSuspendAndCloseQApplication* application() {
  return qobject_cast<qz::qzHandleSuspendAndCloseQApplication*>(QCoreApplication::instance());
}

} // namespace

// The order of construction matters: the pool comes first because the network thread and the local
// manager take its raw pointer, and the servers thread starts after the manager exists, because
// its status slot uses the manager.
ConnectionHandler::ConnectionHandler(HubController* controller,
                                     const QString& localManagerSettingsPath,
                                     const QString& hubSettingsPath, const QString& handOverBlockId)
    : mController(controller), mLocalManagerSettingsPath(localManagerSettingsPath),
      mHubSettingsPath(hubSettingsPath) {
  mPool = std::make_unique<qz::http::HttpConnectionPool>();
  mPool->setMaxPendingConnection(10);
  mPool->setKeepOpenDurationSec(240);

  mNetwork = std::make_unique<NetworkThread>(mPool.get(), mToken);
  mNetwork->startThread("NetworkThread");
  NetworkThread* network = mNetwork.get();
  // The worker signals are queued, so their slots run from this object's event loop and not inside
  // the call that made the request. Several methods rely on this when they set the state after
  // sending a request.
  connect(network, &NetworkThread::authenticated, this, &ConnectionHandler::onAuthenticated,
          Qt::QueuedConnection);
  connect(network, &NetworkThread::needUserConsent, this, &ConnectionHandler::onRequestUserConsent,
          Qt::QueuedConnection);
  connect(network, &NetworkThread::buildsRetrieved, this, &ConnectionHandler::onbuildListRetrieved,
          Qt::QueuedConnection);
  connect(network, &NetworkThread::proxiesRetrieved, this, &ConnectionHandler::onProxiesRetrieved,
          Qt::QueuedConnection);
  connect(network, &NetworkThread::directoryDisconnected, this,
          &ConnectionHandler::onDirectoryDisconnected, Qt::QueuedConnection);
  connect(network, &NetworkThread::dataSessionAuthenticated, this,
          &ConnectionHandler::onDataSessionAuthenticated, Qt::QueuedConnection);
  connect(network, &NetworkThread::dataSessionAuthenticationFailed, this,
          &ConnectionHandler::onDataSessionAuthenticationFailed, Qt::QueuedConnection);
  connect(network, &NetworkThread::dataSessionDisconnected, this,
          &ConnectionHandler::onDataSessionDisconnected, Qt::QueuedConnection);

  if (auto* app = application()) {
    // Direct, unlike the others: the servers have to be stopped before the suspend notice returns,
    // and a queued slot would run too late for that.
    connect(app, &qz::qzHandleSuspendAndCloseQApplication::computerSuspend, this,
            &ConnectionHandler::onSuspend, Qt::DirectConnection);
    app->setShutdownBlockReason(
        QStringLiteral("3dAvavi Lumeris is running, please close the application manually"));
    app->setBlockShutdown(false);
  }

  QString blockId = handOverBlockId;
  if (blockId.isEmpty()) {
    blockId = fromUtf8(qz::qzSystemUtils::CreateUuid(true));
  } else {
    // A viewer that started the hub is adopted as the running viewer.
    qz::qzProcess::GetParentProcess(mViewer);
    // A parent that is not a viewer, such as a shell or the desktop, is let go again;
    // ensureViewerRunning() then starts a viewer of its own.
    if (!fromUtf8(mViewer.getProgramUtf8())
             .contains(QLatin1String("3DAvaviLumeris"), Qt::CaseInsensitive))
      mViewer.clearProcess();
  }
  mBlock = std::make_unique<SplashSharedMemory>(blockId);
  if (!mBlock->isValid())
    logLine(qz::CRITICAL) << "The hand-over block cannot be made: "
                          << utf8(mBlock->getErrorString());

  const auto hubSettings = HubSettings::Open(mHubSettingsPath);
  const bool debugDocumentRiver =
      hubSettings->value(QStringLiteral("debugdocriver"), false).toBool();
  // The local cluster's administrator, whose pair the servers thread makes
  // beside the local VAZ manager's settings; the port follows once the
  // servers run.
  qz::pg::qzPostgreConnectionParameters localConnection;
  localConnection.mHost = "127.0.0.1";
  localConnection.mPort = 0;
  localConnection.mConnectTimeoutSec = 30;
  localConnection.mSslRequired = false;
  {
    LocalSuperuser superuser;
    std::string error;
    // Without the credential, user and password stay empty and construction goes on.
    if (LocalSuperuser::Load(utf8(QFileInfo(mLocalManagerSettingsPath).absolutePath()), superuser, error)) {
      localConnection.mUser = superuser.getRole();
      localConnection.mPassword = superuser.getPassword();
    } else {
      logLine(qz::CRITICAL) << "The local cluster's credential cannot be read: " << error;
    }
  }
  mLocalManager = std::make_unique<VerdanceProxy>(mToken, localConnection, mPool.get(), debugDocumentRiver);
  VerdanceProxy* manager = mLocalManager.get();
  connect(manager, &VerdanceProxy::startProcessing, this, &ConnectionHandler::proxyStartProcessing,
          Qt::QueuedConnection);
  connect(manager, &VerdanceProxy::proxyProgressChanged, this,
          &ConnectionHandler::proxyProcessProgress, Qt::QueuedConnection);
  connect(manager, &VerdanceProxy::endProcessing, this, &ConnectionHandler::proxyEndProcessing,
          Qt::QueuedConnection);

  // Runs before the servers thread exists, which serversState() reports as stopped. Outside states
  // 4 and 5 a poll starts the viewer if none runs, so it can load while the rest is set up.
  poll();

  mServers = std::make_unique<ServersThread>(mLocalManagerSettingsPath, mHubSettingsPath);
  ServersThread* servers = mServers.get();
  connect(servers, &ServersThread::serversStatusChanged, this,
          &ConnectionHandler::onLocalServersStatusChanged, Qt::QueuedConnection);
  connect(servers, &ServersThread::serversInformationMessage, this,
          &ConnectionHandler::localServersInformationMessage, Qt::QueuedConnection);
  connect(servers, &ServersThread::serverStartingTooLong, this,
          &ConnectionHandler::serverStartingTooLong, Qt::QueuedConnection);
  connect(servers, &ServersThread::serverStartingFinallyStarted, this,
          &ConnectionHandler::serverStartingFinallyStarted, Qt::QueuedConnection);
  servers->startThread();

  makeHardwareReport();
}

// Tears down in order of use: the measurement, the network thread and the servers go first, and
// the pool goes last because the network thread and the local manager hold its raw pointer.
ConnectionHandler::~ConnectionHandler() {
  mStatistics.reset();
  mNetwork.reset();
  mServers.reset();
  mViewer.clearProcess();
  mBlock.reset();
  mLocalManager.reset();
  mPool.reset();
}

void ConnectionHandler::SetViewerFolder(const QString& folder) { viewerFolder() = folder; }

QString ConnectionHandler::FindViewerProgram(const QString& folder) {
  // Names only, so that the folder's own path decides nothing; a listing's
  // order is the file system's, hence the fixed preference and the sort.
  const QDir dir(folder);
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
  QString first;
  for (const QFileInfo& file : files) {
    const QString name = file.fileName();
    // The exact name wins even when another match was noted before it. With just
    // "3DAvaviLumerisConsole.x64" in the folder, that one is returned; with no match the result is
    // empty and no viewer is started.
    if (name == kViewerProgramName) return file.absoluteFilePath();
    if (first.isEmpty() && (name.contains(QLatin1String("3DAvaviLumeris.")) ||
                            name.contains(QLatin1String("3DAvaviLumerisConsole."))))
      first = file.absoluteFilePath();
  }
  return first;
}

// Null without a controller. The callers then go on without accounts, and the status update treats
// the user as local and the local account as allowed.
UsersHandler* ConnectionHandler::users() const {
  return mController ? mController->usersHandler() : nullptr;
}

// Handler flags are kept apart from the session flags: sessionReset() does not touch them, so a
// disconnect or a quit asked of poll() survives the reset that goes with it.
void ConnectionHandler::setHandlerFlag(std::uint32_t flag, bool on) {
  if (on)
    mHandlerFlags |= flag;
  else
    mHandlerFlags &= ~flag;
}

// The states as used here: 1 offline, 2 offline with current local servers, 3 connected, 4 viewer
// loading, 5 viewer loaded, 11 connecting, 12 viewer ended, 13 refreshing, 14 downloading, 15
// installing, 16 uninstalling, 17 renewing, 18 opening, 19 to 21 starting, stopping and restarting
// the servers, 22 disconnecting, 23 quitting, 24 reconnecting. The new state is stored before the
// signal, so slots that ask the handler see it.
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

void ConnectionHandler::goOffline() {
  mConnectionType = 0;
  setState(offlineState());
}

// Collected for the signal that ends the current operation. The log gets the text on one line,
// because simplified() turns line breaks into spaces.
void ConnectionHandler::addMessage(const QString& message) {
  mMessages.push_back(message);
  logLine(qz::CRITICAL) << utf8(message.simplified());
}

// Joining does not empty the list; the next request clears it when it begins.
QString ConnectionHandler::joinedMessages() const {
  QStringList parts;
  for (const QString& message : mMessages)
    if (!message.isEmpty()) parts.append(message);
  return parts.join(QLatin1Char('\n'));
}

int ConnectionHandler::serversState() const {
  return mServers ? mServers->state() : ServersThread::SS_Stopped;
}

// Turned on with a start or restart of the servers and off with a stop, a cancelled start or a
// suspend. A start that succeeds leaves it on while the servers run.
void ConnectionHandler::setApplicationBusy(bool busy) {
  if (auto* app = application()) {
    app->setSuspendSignalEnabled(busy);
    app->setKeepAwake(busy);
  }
}

void ConnectionHandler::start(QString& /*error*/) {
  // Leaves state 0 once; a later call changes nothing.
  if (mState == 0) setState(offlineState());
}

bool ConnectionHandler::readLocalServerSettings(bool& current) {
  const auto settings = HubSettings::Open(mLocalManagerSettingsPath);
  // A port of 0 or no port at all means that no local servers are installed.
  const bool installed = settings->value(QStringLiteral("localserver/pgport"), 0u).toUInt() != 0;
  // A settings file without a version reads as "2.0.0", which differs from the expected version,
  // so such an installation is out of date.
  mLocalServersVersion =
      settings->value(QStringLiteral("localserver/version"), QStringLiteral("2.0.0")).toString();
  current = mLocalServersVersion == kExpectedLocalServersVersion;
  return installed;
}

int ConnectionHandler::getLocalServersStatus(QString& statusText) const {
  statusText = mLocalServersStatusText;
  return serversState();
}

bool ConnectionHandler::hasDirectoryBuildList() const {
  return has(kSignedIn) && has(kBuildListReceived);
}

float ConnectionHandler::splashProgress() const { return mBlock ? mBlock->progress() : 0.0f; }

// --- Connection ------------------------------------------------------------

bool ConnectionHandler::connectDirectory(const DirectoryItem& directory, int kind,
                                         bool requireDirectory, QString& error) {
  mMessages.clear();
  // A connection can begin when offline (1, 2), after the viewer ended (12) or on a reconnect
  // (24). The messages are cleared even when the call is refused here.
  if (mState != 1 && mState != 2 && mState != 12 && mState != 24) {
    error = translated("ConnectionHandler", "Invalid state");
    return false;
  }
  const auto settings = HubSettings::Open(mLocalManagerSettingsPath);
  const int port = settings->value(QStringLiteral("localserver/pgport"), 0).toInt();
  const bool current = settings->value(QStringLiteral("localserver/version")).toString() ==
                       kExpectedLocalServersVersion;
  const int servers = serversState();
  const bool running = servers == ServersThread::SS_Running;
  bool startServers = false;
  // Server trouble refuses the connection just for a local directory. For a remote one
  // startServers stays false, and servers that are not running are simply left out.
  if (port != 0 && directory.isLocal()) {
    startServers = current && servers == ServersThread::SS_Stopped;
    if (servers != ServersThread::SS_Running && servers != ServersThread::SS_Stopped) {
      error = translated("ConnectionHandler", "Cannot connect while Local VAZ Manager is busy");
      return false;
    }
    if (!current) {
      error = translated("ConnectionHandler", "Cannot connect: Local VAZ Manager is out of date");
      return false;
    }
  }

  lower(kLocalServersStoppedFlag);
  // Set after the last refusal, so a call that returns false leaves the state as it was.
  setState(11);
  mConnectionType = kind;
  // The full reset drops the session flags except the two that tell whether the servers run. The
  // flags of this attempt must therefore be raised after it.
  sessionReset(true, true);
  mLocalManager->setPgPort(port);
  if (requireDirectory) raise(kDirectoryRequired);
  // For the other kinds no directory is asked. The flag then means that this side is finished, so
  // that the status update does not wait for a sign-in.
  if (kind != 1) raise(kDirectoryFailed);

  // Without installed servers the local side has nothing to wait for.
  if (port == 0) {
    lower(kLocalServersStoppedFlag | kLocalServersRunningFlag);
    raise(kLocalSideSettled);
  } else if (startServers) {
    lower(kLocalSideSettled);
    // The state is read again because the servers thread may have moved on since the check above.
    // The local side now stays open until onLocalServersStatusChanged() reports the outcome.
    if (serversState() == ServersThread::SS_Stopped) {
      mServers->requestStart();
      setApplicationBusy(true);
    }
  } else if (running) {
    // Not settled yet: the status update below still has to ask the manager for its builds.
    lower(kLocalServersStoppedFlag | kLocalSideSettled);
    raise(kLocalServersRunningFlag);
  } else {
    // The servers are installed but take no part in this connection, so their side counts as
    // settled.
    lower(kLocalServersStoppedFlag | kLocalServersRunningFlag);
    raise(kLocalSideSettled);
  }

  UsersHandler* usersHandler = users();
  if (kind != 1) {
    if (usersHandler) usersHandler->setCurrentDirectory(directory);
  } else if (!directory.directoryHost().isEmpty() && directory.directoryPort() != 0 &&
             usersHandler) {
    usersHandler->setCurrentDirectory(directory);
    // The network thread still holds a directory connection, so no new sign-in is needed and the
    // build list can be requested directly.
    if (mNetwork->isConnected()) {
      raise(kSignedIn);
    } else {
      // Made anew for each sign-in and kept, because writeHandOver() passes it on to the viewer.
      mDirectorySessionId = qz::qzSystemUtils::CreateUuid(false);
      qz::Url url(qz::Url::CS_Empty);
      url.setSchema("https");
      url.setHost(utf8(directory.directoryHost()));
      url.setPort(static_cast<std::uint16_t>(directory.directoryPort()));
      mNetwork->requestSignIn(url, mDirectorySessionId);
    }
  } else {
    raise(kDirectoryFailed);
  }
  // Needed because there may be no signal left to wait for. Kind 2 without installed servers has
  // both sides settled already: the update finds neither a build list nor a ready manager and goes
  // offline with state 1.
  onConnectStatusUpdate();
  return true;
}

void ConnectionHandler::onAuthenticated(const QString& pUserInfo, const QVector<char>& pPixData,
                                        qint64 pMaxBuildRentTime, qint64 pClientMaxIdleDurationSec,
                                        const QString& pErrorMessage) {
  // A reply that comes after the attempt was cancelled or has ended is dropped.
  if (mState != 11) return;
  UsersHandler* usersHandler = users();
  if (!pErrorMessage.isEmpty()) {
    addMessage(pErrorMessage);
    raise(kDirectoryFailed);
  } else if (usersHandler) {
    // A copy, because the call below works on the object that owns the original.
    const DirectoryItem directory = usersHandler->currentDirectory();
    QString error;
    if (usersHandler->registerAuthenticatedUser(directory.directoryHost(),
                                                directory.directoryPort(), directory.name(),
                                                pUserInfo, pPixData, true, error)) {
      mMaxBuildRentTime = static_cast<std::uint32_t>(pMaxBuildRentTime);
      mMaxIdleDurationSec = pClientMaxIdleDurationSec;
      raise(kSignedIn);
    } else {
      addMessage(error);
      raise(kDirectoryFailed);
    }
  } else {
    raise(kDirectoryFailed);
  }
  onConnectStatusUpdate();
}

// The one place where a waiting state ends. It is called after each step that may settle a side
// and returns without effect until both are settled, so extra calls do no harm while something is
// outstanding. Then it works out the result (3 connected, 2 or 1 offline), emits the signal that
// belongs to the waiting state and sets the new one.
void ConnectionHandler::onConnectStatusUpdate() {
  // After "Exit" the hub only waits to quit: an end signal or a build list
  // still on its way must not bring it back to a connected state.
  if (mState == 23) return;
  // The local side.
  bool localReady = false;
  // The order of the branches matters: a settled side asks nothing, and a check already requested
  // is not requested again but waits for the manager's answer.
  if (has(kLocalSideSettled)) {
    localReady = true;
  } else if (has(kLocalCheckRequested)) {
    localReady = has(kLocalManagerReady) || has(kLocalManagerUnavailable);
  } else if (has(kLocalServersStoppedFlag)) {
    // Stopped servers give no answer, so the manager is marked unavailable at once and nobody
    // waits for it.
    raise(kLocalCheckRequested | kLocalManagerUnavailable);
    localReady = true;
  } else if (has(kLocalServersRunningFlag)) {
    // Raised before the request, so that the next update waits for the answer and does not
    // initialize the manager a second time.
    raise(kLocalCheckRequested);
    // A manager that cannot even take the request is as good as absent.
    if (!mLocalManager->initialize()) raise(kLocalManagerUnavailable);
    localReady = has(kLocalManagerReady) || has(kLocalManagerUnavailable);
  }

  // The directory side.
  bool directoryReady = false;
  // Neither flag means the sign-in is still under way. A failure settles this side even when the
  // sign-in had succeeded before.
  if (!has(kSignedIn) && !has(kDirectoryFailed)) {
    directoryReady = false;
  } else if (has(kDirectoryFailed)) {
    directoryReady = true;
  } else if (has(kBuildListRequested)) {
    directoryReady = has(kBuildListReceived) || has(kBuildListFailed);
  } else {
    // The request itself is left to the next poll(). Its reply raises received or failed in
    // onbuildListRetrieved(), which calls this method again.
    raise(kBuildListRequested);
    setHandlerFlag(kBuildListRequestPending, true);
  }
  if (!localReady || !directoryReady) return;

  const bool usable = has(kSignedIn) && has(kBuildListReceived);
  // A directory that is required must have delivered its list, and a sign-in followed by a failed
  // list ends the session in either case. Where the directory is optional and was not signed in
  // to, the local manager can still carry the session.
  bool proceed = (!has(kDirectoryRequired) || usable) && !(has(kSignedIn) && has(kBuildListFailed));
  bool current = false;
  const bool installed = readLocalServerSettings(current);
  // Neither a build list nor a ready manager: there is nothing to connect to.
  if (proceed && !usable && !has(kLocalManagerReady)) {
    if (installed && !current && mConnectionType == 1)
      addMessage(translated("VerdanceSplashWidget", "Your local VAZ manager is out of date"));
    proceed = false;
  }
  // From here the local manager is the sole source, so its servers must be installed and of the
  // expected version.
  if (proceed && (usable || has(kLocalManagerReady)) && !usable) {
    if (!installed) {
      proceed = false;
    } else if (!current) {
      addMessage(translated("VerdanceSplashWidget",
                            "Your Local VAZ manager is out of date, you cannot connect"));
      proceed = false;
    }
  }
  int result = 3;
  bool offline = !proceed;
  // An empty list ends a directory connection of kind 1. With kind 2 the hub stays connected
  // without projects, so that a first build can still be installed.
  if (proceed && mProjectSet.empty() && mConnectionType == 1) {
    addMessage(translated("VerdanceSplashWidget",
                          "You don't have access to any databases.\nContact your "
                          "administrator to give you an access."));
    offline = true;
  }
  if (offline) {
    mConnectionType = 0;
    UsersHandler* usersHandler = users();
    const bool localAllowed = !usersHandler || usersHandler->isLocalAccountAllowed();
    // State 2 needs local servers that are installed and current and a local account that is
    // allowed; otherwise the hub rests in state 1.
    result = installed && current && localAllowed ? 2 : 1;
  }
  // Added whatever the result is, so a directory connection that succeeded still reports the
  // missing local side.
  if (has(kLocalManagerUnavailable) && installed && current)
    addMessage(translated("VerdanceSplashWidget",
                          "Could not connect to local VAZ manager, no server were available"));

  // Remembered when a connection succeeds, not after a refresh or a build operation. The local
  // account is stored as an empty string.
  if (result == 3 && mState == 11) {
    UsersHandler* usersHandler = users();
    const bool local = !usersHandler || usersHandler->isCurrentAccountLocal();
    const auto settings = HubSettings::Open(mHubSettingsPath);
    settings->setValue(QStringLiteral("lastAccount"),
                       local || !usersHandler ? QString() : usersHandler->currentDirectory().id());
  }

  // The demand belongs to the connection attempt; a later refresh is judged without it.
  lower(kDirectoryRequired);
  const QString joined = joinedMessages();
  // The signals go out before the state changes, so a slot that asks for the state still sees the
  // operation. The server states 19 to 21 have no signal here and are told by the state change
  // alone.
  switch (mState) {
  case 11:
    if (result == 3) {
      Q_EMIT clientConnected(joined);
      Q_EMIT buildsRefreshed();
    } else {
      // The poll closes the directory session, then reports the messages.
      sessionReset(true, false);
      dropCurrentAccount();
      setHandlerFlag(kDisconnectRequested, true);
      Q_EMIT clientConnected(QString());
      // The state stays 11 on purpose: it tells poll() that a connection failed and not that a
      // user logged off, and goOffline() then sets the final state.
      return;
    }
    break;
  case 13:
    Q_EMIT buildsRefreshed();
    Q_EMIT buildListRefreshed(joined);
    break;
  case 14:
    Q_EMIT buildsRefreshed();
    Q_EMIT buildDownloaded(joined);
    break;
  case 15:
    Q_EMIT buildsRefreshed();
    Q_EMIT parcelaInstalled(joined);
    break;
  case 16:
    Q_EMIT buildUninstalled(joined);
    break;
  case 17:
    Q_EMIT buildsRefreshed();
    Q_EMIT buildRenewed(joined);
    break;
  default:
    break;
  }
  setState(result);
}

void ConnectionHandler::onLocalServersStatusChanged(const QString& pStatusText) {
  mLocalServersStatusText = pStatusText;
  const int servers = serversState();
  // The stop sequence that opens a start passes through "stopped": only the
  // start's outcome tells whether the servers run.
  if (servers == ServersThread::SS_Stopped && mServers && mServers->isStartPending()) {
    Q_EMIT localServersStatusChanged();
    return;
  }
  // Without servers the local builds cannot be used, so they are dropped and the manager counts as
  // unavailable. Running servers only raise their flag: the manager becomes ready through its own
  // answer.
  if (servers == ServersThread::SS_Stopped) {
    mLocalManager->clearLocalBuilds();
    raise(kLocalServersStoppedFlag | kLocalManagerUnavailable);
    lower(kLocalServersRunningFlag | kLocalManagerReady);
  } else if (servers == ServersThread::SS_Running) {
    raise(kLocalServersRunningFlag);
    lower(kLocalServersStoppedFlag);
  } else {
    // States between stopped and running settle nothing; just the status text has changed.
    Q_EMIT localServersStatusChanged();
    return;
  }
  // The hub reacts according to what it is doing: connected, it refreshes the list when the
  // servers have gone; with the viewer in use or while quitting it stays quiet; in a state that
  // waits for the servers it looks again whether the wait is over.
  switch (mState) {
  case 3:
    if (servers == ServersThread::SS_Stopped) {
      Q_EMIT localServersStatusChanged();
      Q_EMIT buildsRefreshed();
    }
    break;
  case 4:
  case 5:
  case 23:
    break;
  case 11:
  case 19:
  case 20:
  case 21:
    Q_EMIT localServersStatusChanged();
    onConnectStatusUpdate();
    break;
  default:
    Q_EMIT localServersStatusChanged();
    break;
  }
}

void ConnectionHandler::sessionReset(bool full, bool emitCleared) {
  if (full)
    mSessionFlags &= (kLocalServersStoppedFlag | kLocalServersRunningFlag);
  else
    lower(kLocalCheckFlags | kBuildListFlags);
  // Looked up before the clearing, so that buildsCleared goes out just when there was something to
  // clear.
  const bool wasEmpty =
      mProjectMap.empty() && mProjectSet.empty() && mLocalManager->getLocalBuilds().empty();
  mProjectMap.clear();
  mProjectSet.clear();
  mLocalManager->clearLocalBuilds();
  if (full) {
    mBuildId.clear();
    mDownloadExpiry = 0;
  }
  if (emitCleared && !wasEmpty) Q_EMIT buildsCleared();
}

// Must follow a change of the project map or of the local builds, because the set is a copy of the
// names and ids of both.
void ConnectionHandler::rebuildProjectSet() {
  mProjectSet = BuildRows::MakeProjectSet(mProjectMap, mLocalManager->getLocalBuilds());
}

void ConnectionHandler::dropCurrentAccount() {
  if (UsersHandler* usersHandler = users()) usersHandler->dropCurrentAccount();
}

// --- Build list and proxy choice -------------------------------------------

void ConnectionHandler::onbuildListRetrieved(const QString& pJson, const QString& pErrorMessage) {
  mBuildId.clear();
  mDownloadExpiry = 0;
  // A list that arrives after its connection ended belongs to no session.
  if (!has(kBuildListRequested) || has(kBuildListReceived) || has(kBuildListFailed)) return;
  QString message = pErrorMessage;
  if (message.isEmpty()) {
    UsersHandler* usersHandler = users();
    BuildListReader::tTags spareTags;
    BuildListReader::tTeams spareTeams;
    bool hardware = false;
    bool usage = false;
    // Read() appends to the project map, which the reset before the request has emptied. An empty
    // reply without an error passes as a list with no directory projects.
    message = BuildListReader::Read(
        utf8(pJson), mProjectMap, usersHandler ? usersHandler->tags() : spareTags,
        usersHandler ? usersHandler->teams() : spareTeams, hardware, usage);
    setHandlerFlag(kSendHardwareReport, hardware);
    setHandlerFlag(kSendUsageReport, usage);
  }
  if (!message.isEmpty()) {
    addMessage(message);
    // A failed read can leave the builds that came before the faulty one, so the whole map is
    // discarded. The chosen proxy points into mProxies and has to go with it.
    mProjectMap.clear();
    mProxies.clear();
    mChosenProxy = nullptr;
    rebuildProjectSet();
    raise(kBuildListFailed);
  } else {
    rebuildProjectSet();
    raise(kBuildListReceived);
  }
  onConnectStatusUpdate();
}

std::vector<BuildEntry> ConnectionHandler::getProjectBuilds(const QString& projectId,
                                                            bool preferLocal) const {
  return BuildRows::MakeRows(mProjectMap, mLocalManager->getLocalBuilds(), projectId, preferLocal);
}

bool ConnectionHandler::isProjectEmpty(const QString& projectId) const {
  return BuildRows::IsProjectEmpty(mProjectMap, projectId);
}

// Called before a new proxy request, so that poll() cannot deliver a measurement for the previous
// build. The chosen proxy points into the list and is dropped together with it.
void ConnectionHandler::clearProxyChoice() {
  mStatistics.reset();
  mProxies.clear();
  mChosenProxy = nullptr;
}

void ConnectionHandler::onProxiesRetrieved(const QString& pJson, const QString& pErrorMessage) {
  // A reply to an open or a download that has ended since (log-off, "Exit",
  // cancel) is dropped: the state it would set is no longer true.
  if (mState != 14 && mState != 18) {
    logLine(qz::DEBUG) << "A proxy access reply arrived in state " << mState << " and is dropped";
    return;
  }
  if (!pErrorMessage.isEmpty()) {
    failOpenOrDownload(pErrorMessage);
    return;
  }
  // Reset before the read, which empties the vector this pointer points into.
  mChosenProxy = nullptr;
  const QString message = ProxyAccessReader::Read(utf8(pJson), mProxies);
  if (!message.isEmpty()) {
    failOpenOrDownload(message);
    return;
  }
  const ProxyChoice::tHosts hosts = ProxyChoice::MakeHosts(mProxies);
  if (hosts.empty()) {
    failOpenOrDownload(
        translated("VerdanceSplashWidget", "Failed to get network statistics (empty proxy list)"));
    return;
  }
  // poll() collects the result: it looks for a finished request, frees this object and passes the
  // choice to onProxyChosen().
  mStatistics = std::make_unique<qz::IcmpHostStatRetriever>();
  bool accepted = false;
  if (hosts.size() == 1) {
    // A single proxy needs no measuring. Its ready-made result takes the same way through poll(),
    // so there is one path for both cases.
    accepted = mStatistics->pushResult(ProxyChoice::SingleHostResult(hosts.front()));
  } else {
    logLine(qz::DEBUG) << "Run Icmp request to choose between " << hosts.size() << " hosts";
    qz::IcmpHostStatRetriever::RequestParam parameters;
    parameters.mEchoTimeoutMs = 200;
    parameters.mHopSearchTimeMs = 750;
    parameters.mCountHops = true;
    accepted = mStatistics->requestStatistict(hosts, parameters);
  }
  if (!accepted) {
    // Dropped, so that poll() does not go on watching a request that was never accepted.
    mStatistics.reset();
    failOpenOrDownload(translated("VerdanceSplashWidget", "Failed to get network statistics"));
  }
}

void ConnectionHandler::onProxyChosen(const ProxyEntry* chosen) {
  if (mState != 14 && mState != 18) {
    logLine(qz::DEBUG) << "Network statistics arrived in state " << mState << " and are dropped";
    return;
  }
  mChosenProxy = chosen;
  if (!mChosenProxy) {
    failOpenOrDownload(translated("VerdanceSplashWidget", "Failed to choose best proxy"));
    return;
  }
  // Opening (18) needs just the proxy's address and token, which go straight to the viewer. A
  // download (14) first opens a data session, and onDataSessionAuthenticated() carries on from
  // there.
  if (mState == 18) {
    handOverRemoteBuild(mChosenProxy->mBuildAccessToken);
    return;
  }
  qz::Url url(qz::Url::CS_Empty);
  url.setSchema("https");
  url.setHost(mChosenProxy->mUrl);
  // The low 16 bits are the port: 65979 (65536 + 443) gives 443.
  url.setPort(static_cast<std::uint16_t>(mChosenProxy->mPortHttp & 0xFFFFu));
  url.setPath(mChosenProxy->mFileServerPath);
  mNetwork->openDataSession(url, mChosenProxy->mBuildAccessToken, mHardwareReport, "download");
}

void ConnectionHandler::failOpenOrDownload(const QString& message) {
  const int state = mState;
  if (state != 14 && state != 18) {
    logLine(qz::DEBUG) << "A failure of an open or download that has ended arrived in state "
                       << state << " and is dropped";
    return;
  }
  // Back to connected before the signal, so that a slot may start the next operation at once. The
  // old state was saved because it selects the signal.
  setState(3);
  if (state == 14)
    Q_EMIT buildDownloaded(message);
  else
    Q_EMIT databaseOpened(message);
}

// --- Hand-over to the viewer -------------------------------------------------

void ConnectionHandler::handOverRemoteBuild(const std::string& buildAccessToken) {
  if (mState != 18) {
    logLine(qz::CRITICAL) << "State machine error " << mState;
    disconnectSession(true);
    return;
  }
  if (!mChosenProxy) return;
  UsersHandler* usersHandler = users();
  HandOverRecord record;
  record.mType = HandOverRecord::kProxyBuild;
  if (usersHandler) {
    record.mDirectoryHost = utf8(usersHandler->currentDirectory().directoryHost());
    record.mDirectoryPort = usersHandler->currentDirectory().directoryPort();
    if (const client::AccountItem* account = usersHandler->currentAccount()) {
      record.mUserName = utf8(account->getLogin());
      record.mSubjectId = utf8(account->getSubId());
    }
    for (const auto& [key, name] : usersHandler->teams()) record.mTeams[key] = qz::qzVariant(name);
    for (const std::string& tag : usersHandler->tags()) record.mTags.push_back(qz::qzVariant(tag));
  }
  record.mProxyBearer = buildAccessToken;
  record.mBuildId = mBuildId;
  record.mProxyHost = mChosenProxy->mUrl;
  record.mHttpPath = mChosenProxy->mFileServerPath;
  record.mCouchPath = mChosenProxy->mCouchPath;
  record.mElasticsearchPath = mChosenProxy->mElasticsearchPath;
  record.mPgPort = mChosenProxy->mPortPg;
  record.mHttpPort = mChosenProxy->mPortHttp;
  record.mCouchPort = mChosenProxy->mPortCouch;
  record.mElasticsearchPort = mChosenProxy->mPortElasticsearch;
  // The record is complete before the block's state turns to 1, so a viewer that watches the state
  // finds the data in place. localSessionOpened() keeps the same order.
  writeHandOver(record);
  if (mBlock) mBlock->setState(1);
  setState(4);
  Q_EMIT databaseOpened(QString());
}

void ConnectionHandler::localSessionOpened(bool success, const QString& message) {
  if (mState != 18) return;
  if (!success) {
    // Takes the common failure path: back to state 3, and databaseOpened carries the message.
    onDataSessionAuthenticationFailed(
        translated("VerdanceSplashWidget", "Failed to open build : %1").arg(message));
    return;
  }
  const LocalSession session = mLocalManager->getLocalSession();
  UsersHandler* usersHandler = users();
  const client::AccountItem* account = usersHandler ? usersHandler->currentAccount() : nullptr;
  // No account at all counts as the local account.
  const bool localAccount = !account || account->isLocalAccountItem();
  HandOverRecord record;
  record.mType =
      localAccount ? HandOverRecord::kLocalAccountBuild : HandOverRecord::kLocalDirectoryBuild;
  if (account) {
    record.mDirectoryHost = utf8(account->getDirectoryHost());
    record.mDirectoryPort = account->getDirectoryPort();
  }
  // The local account is named by the session's user. A directory account keeps its login and
  // subject id, although the build is opened from this computer.
  if (localAccount) {
    record.mUserName = utf8(session.mUserName);
  } else {
    record.mUserName = utf8(account->getLogin());
    record.mSubjectId = utf8(account->getSubId());
  }
  // The local session's database name serves as the build id. The viewer gets the session id and
  // the database role here, where a remote build passes an access token and service paths.
  record.mBuildId = utf8(session.mDatabaseName);
  record.mProxyHost = "127.0.0.1";
  record.mProxySessionId = utf8(session.mSessionId);
  record.mPgPort = session.mDatabasePort;
  record.mPgUser = utf8(session.mRoleLogin);
  record.mPgPassword = utf8(session.mRolePassword);
  record.mBuildFolder = utf8(session.mBuildFolder);
  record.mBuildInformation = utf8(session.mBuildComment);
  writeHandOver(record);
  if (mBlock) mBlock->setState(1);
  setState(4);
  Q_EMIT databaseOpened(QString());
}

void ConnectionHandler::writeHandOver(const HandOverRecord& record) {
  if (!mBlock) return;
  // The record describes the build; the context adds what belongs to the session and the network
  // setup, so that both ways of opening hand over the same values.
  HandOverRecord::Context context;
  context.mDirectorySessionId = mDirectorySessionId;
  context.mMaxIdleDurationSec = mMaxIdleDurationSec;
  context.mSendHardwareReport = hasHandlerFlag(kSendHardwareReport);
  context.mSendUsageReport = hasHandlerFlag(kSendUsageReport);
  context.mHostNameResolutionPolicy =
      static_cast<std::int64_t>(qz::GetDefaultHostNameResolutionPolicy());
  context.mTimeDiscrepancySec = mNetwork->getTimeDiscrepancy();
  context.mVerifySslPeer = qz::IsVerifySSLCertByDefault();
  mBlock->setUserData(HandOverRecord::MakeUserData(record.makeMap(context)));
  // Without a GUI application there is no clipboard to ask. Content is cleared just when this
  // program put it there; what another program copied stays.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QClipboard* clipboard = gui->clipboard();
    if (clipboard && clipboard->ownsClipboard()) clipboard->clear(QClipboard::Clipboard);
  }
}

// Called from poll(), so a viewer that has ended is replaced at a later poll. Without a program or
// a block nothing happens, and the next poll tries again.
void ConnectionHandler::ensureViewerRunning() {
  if (mViewer.getState() == qz::qzProcess::Running) return;
  mViewer.clearProcess();
  // The viewer lies in "bin" below the hub program's own folder.
  const QString folder = viewerFolder().isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/bin")
                             : viewerFolder();
  const QString program = FindViewerProgram(folder);
  if (program.isEmpty() || !mBlock) return;
  // The block's id is the viewer's single argument: it is how the new process finds the shared
  // memory of this hub.
  mViewer.startProcess(utf8(program), {utf8(mBlock->getUUID())}, false, qz::qzProcess::Inherit);
}

void ConnectionHandler::viewerEnded(bool crashed) {
  // The block is emptied for the next viewer. A progress left at 1.0 would take state 4 to state 5
  // at the first poll, before the new viewer had loaded anything.
  if (mBlock) {
    mBlock->setState(0);
    mBlock->setProgress(0.0f);
    mBlock->setMessage(QString());
    mBlock->setUserData(QVariantList());
  }
  // State 12 is one that connectDirectory() accepts; from 4 or 5 it would refuse. The reconnect
  // uses the directory and the kind of the session that was open.
  setState(12);
  UsersHandler* usersHandler = users();
  QString error;
  connectDirectory(usersHandler ? usersHandler->currentDirectory() : DirectoryItem(false),
                   mConnectionType, false, error);
  // Added after the reconnect began, because connectDirectory() clears the messages first.
  if (crashed) addMessage(translated("VerdanceSplashWidget", "Client has crashed"));
}

// --- Poll and requests ------------------------------------------------------

bool ConnectionHandler::poll() {
  // Keeps a poll that comes in during disconnectDirectory() from starting the same work again.
  if (hasHandlerFlag(kPollBusy)) return true;
  // Repeated on each poll until the servers have stopped. The result is false just then, which
  // tells the caller that the hub can end.
  if (hasHandlerFlag(kQuitRequested)) {
    // A start that hangs waiting for its servers would keep the hub from
    // ever ending: it is cancelled, then the servers are stopped.
    if (serversState() == ServersThread::SS_Starting) mServers->cancelWaiting();
    if (serversState() == ServersThread::SS_Running) mServers->requestStop();
    setHandlerFlag(kPollBusy, true);
    mNetwork->disconnectDirectory(false, true);
    setHandlerFlag(kPollBusy, false);
    return serversState() != ServersThread::SS_Stopped;
  }
  if (hasHandlerFlag(kDisconnectRequested)) {
    setHandlerFlag(kPollBusy, true);
    mNetwork->disconnectDirectory(true, true);
    setHandlerFlag(kDisconnectRequested | kPollBusy, false);
    // State 11 means that a connection attempt failed, so its collected messages are reported now;
    // otherwise the user logged off or the directory went away.
    if (mState == 11)
      Q_EMIT clientConnected(joinedMessages());
    else
      Q_EMIT loggedOff(QString());
    goOffline();
    return true;
  }
  switch (mState) {
  case 4:
    // Progress is tested before the process, so a viewer that finished loading and ended between
    // two polls passes through state 5 and is judged by its exit code.
    if (splashProgress() >= 1.0f)
      setState(5);
    else if (mViewer.getState() != qz::qzProcess::Running)
      viewerEnded(true);
    break;
  case 5:
    // A viewer that the user closed ends with 0; one killed or failed after
    // loading has crashed as much as one that ended while loading.
    if (mViewer.getState() != qz::qzProcess::Running) viewerEnded(mViewer.exitCode() != 0);
    break;
  default:
    ensureViewerRunning();
    // A request to close belongs to the download that made it. Once that state has been left it is
    // forgotten, so it cannot close the session of a later download.
    if (mState != 14) setHandlerFlag(kCloseDataSessionPending, false);
    if (mState == 14 && hasHandlerFlag(kCloseDataSessionPending)) {
      mNetwork->closeDataSession();
      setHandlerFlag(kCloseDataSessionPending, false);
    }
    if (hasHandlerFlag(kBuildListRequestPending)) {
      // Cleared before the request, so that one raise of the flag sends one request.
      setHandlerFlag(kBuildListRequestPending, false);
      mNetwork->requestBuildList();
    }
    if (mStatistics && mStatistics->isRequestDone()) {
      std::vector<qz::IcmpHostStatRetriever::Result> results;
      mStatistics->finalizeRequest(results);
      // Freed before the choice is handed on, so a finished request is not finalized a second
      // time. When no proxy matches the results, the choice is null and the operation fails in
      // onProxyChosen().
      mStatistics.reset();
      onProxyChosen(ProxyChoice::Choose(mProxies, results));
    }
    break;
  }
  return true;
}

// Drops the session's data at once but leaves the network to poll(), which disconnects, emits
// loggedOff and goes offline. State 22 keeps new requests out until then.
void ConnectionHandler::disconnectSession(bool clearMessages) {
  if (clearMessages) mMessages.clear();
  sessionReset(true, true);
  dropCurrentAccount();
  setHandlerFlag(kDisconnectRequested, true);
  setState(22);
}

bool ConnectionHandler::logOff(QString& error) {
  if (mState != 3) {
    error = translated("ConnectionHandler", "Cannot log off while processing");
    return false;
  }
  disconnectSession(true);
  return true;
}

// The messages are kept, since they may tell why the directory went away.
void ConnectionHandler::onDirectoryDisconnected() { disconnectSession(false); }

// waitCode is the number of the state being waited for. Codes not listed, such as 17 for a
// renewal, cancel nothing.
void ConnectionHandler::cancelOperation(int waitCode) {
  switch (waitCode) {
  case 11:
    // Forgotten first, so that a late consent cannot write into the request that is being
    // cancelled.
    mConsentAnswer = nullptr;
    if (mController) mController->restoreNetworkDefaults();
    Q_EMIT endRequestUserConsent();
    mNetwork->cancelCurrentRequest();
    // Counts the directory as failed and looks again; if the local side is still open, the attempt
    // ends when that side settles.
    raise(kDirectoryFailed);
    onConnectStatusUpdate();
    break;
  case 14:
  case 15:
  case 16:
    // Just a request: the state ends as usual, when the manager reports the operation's end to
    // proxyEndProcessing().
    mLocalManager->cancel();
    break;
  case 19:
  case 20:
  case 21:
    if (serversState() == ServersThread::SS_Starting) {
      mServers->cancelWaiting();
      setApplicationBusy(false);
    }
    break;
  default:
    break;
  }
}

void ConnectionHandler::localBuildReset() {
  // The server and check flags are lowered so that the next server status begins a fresh local
  // check. The directory's part of the session stays, and its projects remain listed.
  lower(kLocalServersStoppedFlag | kLocalServersRunningFlag | kLocalCheckFlags);
  const bool hadBuilds = !mLocalManager->getLocalBuilds().empty();
  mLocalManager->clearLocalBuilds();
  rebuildProjectSet();
  if (hadBuilds) Q_EMIT buildsRefreshed();
}

bool ConnectionHandler::startLocalServers(QString& error) {
  if (serversState() != ServersThread::SS_Stopped || mState != 3) {
    error = translated("ConnectionHandler", "Cannot start servers, please try again");
    return false;
  }
  bool current = false;
  if (!readLocalServerSettings(current)) {
    error =
        translated("ConnectionHandler", "Cannot start servers, local servers are not installed");
    return false;
  }
  // Before the request, because the status change that answers it raises the flags this lowers.
  localBuildReset();
  setState(19);
  mServers->requestStart();
  setApplicationBusy(true);
  return true;
}

bool ConnectionHandler::stopLocalServers(QString& error) {
  if (serversState() != ServersThread::SS_Running || mState != 3) {
    error = translated("ConnectionHandler", "Cannot stop servers, please try again");
    return false;
  }
  localBuildReset();
  setState(20);
  mServers->requestStop();
  setApplicationBusy(false);
  return true;
}

bool ConnectionHandler::restartLocalServers(QString& error) {
  const int servers = serversState();
  // A restart also accepts stopped servers and then amounts to a start; states in between are
  // refused because another action is under way.
  if ((servers != ServersThread::SS_Running && servers != ServersThread::SS_Stopped) ||
      mState != 3) {
    error = translated("ConnectionHandler", "Cannot restart servers, please try again");
    return false;
  }
  localBuildReset();
  setState(21);
  mServers->requestRestart();
  setApplicationBusy(true);
  return true;
}

void ConnectionHandler::onSuspend() {
  // Runs inside the system's suspend notice on the GUI thread: a start is
  // cancelled first, and the wait is bounded so that a server that does not
  // stop cannot freeze the hub.
  if (serversState() == ServersThread::SS_Starting) mServers->cancelWaiting();
  const int servers = serversState();
  if (servers == ServersThread::SS_Starting || servers == ServersThread::SS_Running)
    mServers->requestStop();
  QElapsedTimer waited;
  waited.start();
  // This blocks the GUI thread, so the queued status signals are handled after the method has
  // returned. That is why the loop asks the servers thread for its state directly.
  while (serversState() != ServersThread::SS_Stopped && waited.elapsed() < kSuspendWaitMs)
    QThread::msleep(100);
  if (serversState() != ServersThread::SS_Stopped)
    logLine(qz::CRITICAL) << "The local servers did not stop within " << kSuspendWaitMs / 1000
                          << " s of a suspend";
  setApplicationBusy(false);
}

void ConnectionHandler::onRequestUserConsent(const QString& pMessage, void* pUserConsent) {
  // Points to an atomic number of the network side's request, not owned here. Null means that
  // nobody waits for an answer, and no question is shown.
  mConsentAnswer = pUserConsent;
  if (mConsentAnswer) Q_EMIT requestUserConsent(pMessage);
}

void ConnectionHandler::onGiveUserConsent() {
  if (!mConsentAnswer) return;
  // Storing 1 is the consent the network side waits for. The pointer is dropped right after, so a
  // second click writes nothing.
  static_cast<std::atomic<int>*>(mConsentAnswer)->store(1);
  mConsentAnswer = nullptr;
  Q_EMIT endRequestUserConsent();
}

void ConnectionHandler::onEndRequestUserConsent(bool pWasCancelled) {
  mConsentAnswer = nullptr;
  // A cancelled question takes back the network settings through the controller; otherwise they
  // stay.
  if (pWasCancelled && mController) mController->restoreNetworkDefaults();
  Q_EMIT endRequestUserConsent();
}

void ConnectionHandler::onActionCalled(const QString& pActionName) {
  if (pActionName == QLatin1String("Exit")) {
    // Just marks the wish to quit; poll() stops the servers and disconnects. State 23 keeps late
    // replies from bringing the session back.
    setHandlerFlag(kQuitRequested, true);
    setState(23);
  } else if (pActionName == QLatin1String("ShowLog")) {
    QString error;
    qz::qzLog* log = qz::qzLog::editPtr();
    if (log && !DesktopOpener::Open(QUrl::fromLocalFile(fromUtf8(log->getCurrentLogFileNameUtf8())), error))
      logLine(qz::WARNING) << "The log file could not be shown: " << utf8(error);
  }
}

void ConnectionHandler::onReconnect() {
  // State 24 is set because connectDirectory() would refuse from a connected state. The directory
  // and the kind are those of the last connection.
  setState(24);
  UsersHandler* usersHandler = users();
  QString error;
  connectDirectory(usersHandler ? usersHandler->currentDirectory() : DirectoryItem(false),
                   mConnectionType, false, error);
}

void ConnectionHandler::onGuiAfterDisconnection() {
  logLine(qz::CRITICAL) << "Lost connection with directory";
  mConnectionType = 0;
  setState(1);
}

void ConnectionHandler::onLumerisAfterOpen() {
  // Ends an opening as the hand-over methods do but writes no record: the block keeps the user
  // data it has.
  if (mBlock) mBlock->setState(1);
  setState(4);
  Q_EMIT databaseOpened(QString());
}

// --- Build operations -------------------------------------------------------

bool ConnectionHandler::openDatabase(const QString& projectId, const QString& buildId, int kind,
                                     QString& error) {
  mMessages.clear();
  if (mState != 3) {
    error = translated("ConnectionHandler", "Cannot open database while processing");
    return false;
  }
  if (projectId.isEmpty() || buildId.isEmpty()) return false;
  mBuildId = utf8(buildId);
  mDownloadExpiry = 0;
  // Remembers the choice on the account, with true for a build opened through the directory (kind
  // 0).
  if (UsersHandler* usersHandler = users())
    if (client::AccountItem* account = usersHandler->currentAccount())
      account->setProjectAndBuild(projectId, buildId, kind == 0);
  clearProxyChoice();
  // Kind 0 goes through a proxy and continues in onProxiesRetrieved(); the other kinds open a
  // session of the local manager and continue in localSessionOpened().
  if (kind != 0) {
    if (!mLocalManager->openLocalSession(mBuildId, utf8(projectId))) {
      error = translated("VerdanceSplashWidget", "Cannot open local session, please try again");
      return false;
    }
  } else {
    mNetwork->requestProxyInfo(mBuildId);
  }
  // May follow the request, because both replies arrive through queued connections and so cannot
  // be handled before this method returns.
  setState(18);
  return true;
}

const ProjectBuilds* ConnectionHandler::requestedProject(const QString& projectId,
                                                         const QString& buildId,
                                                         const char* busyText,
                                                         const char* emptyText, QString& error) {
  // The checks shared by download and renewal. The pointer returned points into the project map
  // and holds until the lists are cleared or reloaded; null comes with an error text.
  mMessages.clear();
  if (mState != 3) {
    error = translated("ConnectionHandler", busyText);
    return nullptr;
  }
  if (projectId.isEmpty() || buildId.isEmpty()) {
    error = translated("VerdanceSplashWidget", emptyText);
    return nullptr;
  }
  const auto project = mProjectMap.find(projectId);
  if (project == mProjectMap.end()) {
    error = translated("VerdanceSplashWidget", "Cannot find the given project %1 (internal Error)")
                .arg(projectId);
    return nullptr;
  }
  return &project->second;
}

bool ConnectionHandler::downloadBuild(const QString& projectId, const QString& buildId,
                                      std::int64_t expiry, QString& error) {
  // The texts are translated inside requestedProject() through a variable, which the translation
  // tools cannot see; QT_TRANSLATE_NOOP marks the literals for them.
  const ProjectBuilds* project = requestedProject(
      projectId, buildId,
      QT_TRANSLATE_NOOP("ConnectionHandler", "Could not migrate build while processing"),
      QT_TRANSLATE_NOOP("VerdanceSplashWidget",
                        "Cannot download an empty build/project (internal Error)"),
      error);
  if (!project) return false;
  const std::string id = utf8(buildId);
  bool mayDownload = false;
  // If the build is listed more than once, one entry that allows the download is enough.
  for (const DirectoryBuild& build : project->mBuilds)
    if (build.mBuildId == id && build.mMayDownload) mayDownload = true;
  if (!mayDownload) {
    error =
        translated("VerdanceSplashWidget", "The given build %1 cannot be downloaded").arg(buildId);
    return false;
  }
  mBuildId = id;
  // Kept until the data session is open, because the manager takes the expiry along with the
  // download.
  mDownloadExpiry = expiry;
  clearProxyChoice();
  // The way of a download: proxy list, choice of proxy, data session, copying by the local
  // manager, closing of the session, clean-up and reload. State 14 lasts from here to the end of
  // it.
  mNetwork->requestProxyInfo(mBuildId);
  setState(14);
  return true;
}

void ConnectionHandler::onDataSessionAuthenticated(const QString& pPgLogin,
                                                   const QString& pPgPasswd,
                                                   const QString& /*pSessionId*/,
                                                   const QString& /*pSrcModelPoolVersion*/,
                                                   const QString& /*pBuildProperies*/) {
  if (mState != 14) {
    // No download waits for this session any more: it is closed again.
    logLine(qz::CRITICAL)
        << "state machine error :onDataSessionAuthenticated retrieved when not downloading";
    mNetwork->closeDataSession();
    return;
  }
  if (!mChosenProxy) {
    // Nothing can be downloaded without a proxy: the data session just
    // opened is closed again and the request ends as failed.
    mNetwork->closeDataSession();
    failOpenOrDownload(translated("VerdanceSplashWidget", "Failed to choose best proxy"));
    return;
  }
  // The database login comes from the data session and the address from the chosen proxy. The end
  // of the copying is reported to proxyEndProcessing().
  VerdanceProxy::DownloadSource source;
  source.mPgPort = mChosenProxy->mPortPg;
  source.mHttpPort = mChosenProxy->mPortHttp;
  source.mDatabaseName = mBuildId;
  source.mHost = mChosenProxy->mUrl;
  source.mPath = mChosenProxy->mFileServerPath;
  mLocalManager->downloadBuild(utf8(pPgLogin), utf8(pPgPasswd), source, mDownloadExpiry);
}

void ConnectionHandler::onDataSessionAuthenticationFailed(const QString& pError) {
  failOpenOrDownload(pError);
}

void ConnectionHandler::onDataSessionDisconnected() {
  // The normal end of a download, whether it succeeded or not: poll() has closed the session, and
  // the lists are now cleaned up and reloaded. Outside state 14 no download waits for this.
  if (mState != 14) return;
  mBuildId.clear();
  mChosenProxy = nullptr;
  cleanUpThenReload();
}

bool ConnectionHandler::renewBuild(const QString& projectId, const QString& buildId,
                                   std::int64_t expiry, QString& error) {
  const ProjectBuilds* project = requestedProject(
      projectId, buildId,
      QT_TRANSLATE_NOOP("ConnectionHandler", "Could not renew build while processing"),
      QT_TRANSLATE_NOOP("VerdanceSplashWidget", "Cannot renew an empty build (internal Error)"),
      error);
  if (!project) return false;
  const std::string id = utf8(buildId);
  bool listed = false;
  for (const DirectoryBuild& build : project->mBuilds)
    if (build.mBuildId == id) listed = true;
  // A renewal needs the build on the directory's current list; a build that exists just locally is
  // refused.
  if (!listed) {
    error = translated("VerdanceSplashWidget",
                       "The given project / build (%1/%2) has no source (internal Error)")
                .arg(projectId, buildId);
    return false;
  }
  if (!mLocalManager->renewBuild(id, expiry)) {
    error =
        translated("VerdanceSplashWidget", "Cannot start the renewing of build (internal Error)");
    return false;
  }
  setState(17);
  return true;
}

bool ConnectionHandler::uninstallBuild(const QString& buildId, QString& error) {
  mMessages.clear();
  if (mState != 3) {
    error = translated("ConnectionHandler", "Cannot uninstall build while processing");
    return false;
  }
  // The id goes to the manager without a look at the lists, so local builds the directory no
  // longer offers can be removed as well.
  if (!mLocalManager->removeBuild(utf8(buildId))) {
    error = translated("ConnectionHandler", "Failed to uninstall build");
    return false;
  }
  setState(16);
  return true;
}

bool ConnectionHandler::installParcela(const QString& filePath, const QString& passPhrase,
                                       QString& error) {
  mMessages.clear();
  if (mState != 3) {
    error = translated("ConnectionHandler", "Could not install parcela while processing");
    return false;
  }
  qz::qzVariant::qzVariantMapImpl header;
  unsigned int version = 0;
  std::string readError;
  // The header is read just to refuse a file of another kind before the manager begins; its
  // content is not used further. The detailed reason goes to the log, the user gets a short text.
  if (!kv::migration::buildpacker::ReadHeader(utf8(filePath), header, version, readError)) {
    logLine(qz::CRITICAL) << "installParcela error => " << readError;
    error = translated("ConnectionHandler", "Invalid parcela file");
    return false;
  }
  if (!mLocalManager->installParcela(utf8(filePath), utf8(passPhrase))) {
    logLine(qz::CRITICAL) << "installParcela error";
    error = translated("ConnectionHandler", "Could not install parcela file");
    return false;
  }
  setState(15);
  return true;
}

void ConnectionHandler::downloadParcela(const QString& buildId, QString& error) {
  if (mState != 3) {
    error = translated("", "Unable to download parcela file");
    return;
  }
  // An empty error is the sign of success here. The state stays 3, so the hub remains usable
  // during this download.
  error.clear();
  mNetwork->requestParcelaDownload(utf8(buildId));
}

bool ConnectionHandler::refreshBuildList(QString& error) {
  mMessages.clear();
  if (mState != 3) {
    error = translated("ConnectionHandler", "Cannot refresh build list while processing");
    return false;
  }
  // The state comes first: the reload may settle at once, and onConnectStatusUpdate() picks the
  // signal to emit from it.
  setState(13);
  reloadBuildData();
  return true;
}

void ConnectionHandler::cleanUpThenReload() {
  // A refused clean-up would leave the operation's state with nothing to end
  // it: the lists are reloaded at once instead.
  if (!mLocalManager->cleanUp()) reloadBuildData();
}

void ConnectionHandler::reloadBuildData() {
  // With the check and list flags lowered, the status update asks the local manager and the
  // directory anew, without another sign-in.
  lower(kLocalCheckFlags | kBuildListFlags);
  const bool hadData =
      !mProjectMap.empty() || !mProjectSet.empty() || !mLocalManager->getLocalBuilds().empty();
  mProjectMap.clear();
  mProjectSet.clear();
  mLocalManager->clearLocalBuilds();
  if (hadData) Q_EMIT buildsCleared();
  bool current = false;
  const bool installed = readLocalServerSettings(current);
  // The local side is waited for just when its servers are installed, running and of the expected
  // version. Otherwise it is settled here, since no answer would come.
  if (!installed || !has(kLocalServersRunningFlag) || !current) raise(kLocalSideSettled);
  onConnectStatusUpdate();
}

void ConnectionHandler::proxyStartProcessing(int /*pOperation*/) {}

void ConnectionHandler::proxyProcessProgress(int pProgress) {
  // The progress signal does not name its operation, so the state tells which one is meant.
  // Progress in another state, such as during a clean-up after a cancel, is ignored.
  switch (mState) {
  case 14:
    Q_EMIT buildDownloadProgress(pProgress);
    break;
  case 15:
    Q_EMIT parcelaInstallationProgress(pProgress);
    break;
  case 16:
    Q_EMIT buildUninstallationProgress(pProgress);
    break;
  case 17:
    Q_EMIT buildRenewalProgress(pProgress);
    break;
  default:
    break;
  }
}

void ConnectionHandler::proxyEndProcessing(int pOperation, bool pSuccess, const QString& pMessage) {
  // Sorted by operation and not by state, because a clean-up or an initialization can end in
  // several states. A failure adds its message and then follows the same path as a success, so the
  // lists are reloaded either way.
  switch (pOperation) {
  case VerdanceProxy::Initialize:
    if (pSuccess) {
      raise(kLocalManagerReady);
      // The local account of a kind 2 connection is selected once the manager has answered, and
      // before the status update that stores the last account.
      if (mConnectionType == 2)
        if (UsersHandler* usersHandler = users()) usersHandler->selectLocalAccount();
    } else {
      raise(kLocalManagerUnavailable);
    }
    rebuildProjectSet();
    onConnectStatusUpdate();
    break;
  case VerdanceProxy::InstallParcela:
    if (!pSuccess)
      addMessage(translated("VerdanceSplashWidget", "Failed to install build : %1 ").arg(pMessage));
    cleanUpThenReload();
    break;
  case VerdanceProxy::CleanUp:
    if (!pSuccess && !pMessage.isEmpty()) addMessage(pMessage);
    reloadBuildData();
    break;
  case VerdanceProxy::RemoveBuild:
    if (!pSuccess)
      addMessage(
          translated("VerdanceSplashWidget", "Failed to uninstall build : %1 ").arg(pMessage));
    cleanUpThenReload();
    break;
  case VerdanceProxy::DownloadBuild:
    if (!pSuccess)
      addMessage(
          translated("VerdanceSplashWidget", "Failed to download build : %1 ").arg(pMessage));
    // A download still has its data session open. poll() closes it first, and
    // onDataSessionDisconnected() then does the clean-up that the other operations begin here.
    setHandlerFlag(kCloseDataSessionPending, true);
    break;
  case VerdanceProxy::RenewBuild:
    if (!pSuccess)
      addMessage(translated("VerdanceSplashWidget", "Failed to renew build : %1 ").arg(pMessage));
    cleanUpThenReload();
    break;
  case VerdanceProxy::OpenLocalSession:
    localSessionOpened(pSuccess, pMessage);
    break;
  default:
    break;
  }
}

void ConnectionHandler::makeHardwareReport() {
  // An off-screen context stands for the hidden GL widget: the report reads
  // the context current on this thread only.
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  const bool current = context.create() && context.makeCurrent(&surface);
  // Made even without a context. The report is kept for the whole run and sent along when a data
  // session for a download is opened.
  qz::GenerateHardwareReport(mHardwareReport, true);
  // Released before the context and its surface are destroyed at the end of the method.
  if (current) context.doneCurrent();
  mHardwareReport["version"] = qz::qzVariant(
      std::string(LumerisHubTray::Version::GetDescStringMajorMinorReleaseRevision(true)) +
      " 64bit");
}

} // namespace kv
