#include <LumerisHubTray/ServersThread.h>

#include "LocalSuperuser.h"
#include "StaleElasticKiller.h"

#include <LumerisHubTray/LocalElasticNode.h>
#include <LumerisHubTray/LocalPostgresCluster.h>

#include <DaemonRelayCore/ProxyDb.h>
#include <DaemonRelayCore/ServersSwissKnife.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationParameters.h>
#include <MigrationEngine/ModuleLoader.h>
#include <MigrationEngine/ModuleLoaderPointer.h>
#include <MigrationEngine/VersionDescriptor.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzHighResTimer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexLocker.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <map>
#include <mutex>

namespace kv {

namespace {

const QString kLocalManagerFolderName = QStringLiteral("3DAvaviLocalDMUManagerX64");
const QString kExpectedVersion = QStringLiteral("6.0.0");

// Stale nodes of an earlier hub are looked for once per process.
std::atomic<bool> gStaleProcessesCleaned{false};

qz::qzLogObject logLine(qz::qzLogType type) {
  return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr());
}

QString trayText(const char* text) { return QCoreApplication::translate("ServersTray", text); }

std::string utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::unique_ptr<QSettings> openIni(const QString& path) {
  auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
  settings->setIniCodec("UTF-8");
  return settings;
}

QString defaultLocalManagerFolder() {
  QString folder = fromUtf8(qz::qzDirUtils::GetAppDataFolderUtf8());
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return folder + QLatin1Char('/') + kLocalManagerFolderName;
}

} // namespace

ServersThread::ServersThread(const QString& dmuSettingsPath, const QString& hubSettingsPath)
    : mDmuSettingsPath(dmuSettingsPath), mHubSettingsPath(hubSettingsPath),
      mSuperuser(std::make_unique<LocalSuperuser>()) {
  LocalServerHooks hooks;
  hooks.mAbort = &mAbort;
  hooks.mStartingTooLong = [this] { reportTooLong(); };
  hooks.mInformation = [this](const QString& text) { Q_EMIT serversInformationMessage(text); };
  mPg = std::make_unique<LocalPostgresCluster>(hooks);
  mElastic = std::make_unique<LocalElasticNode>(hooks);
}

ServersThread::~ServersThread() {
  {
    qz::qzMutexLocker lock(mMutex);
    mKeepRunning = false;
    // Without this a start waiting for its node would hold the owner here
    // until the node answered.
    mAbort.store(true);
    mWakeUp.wakeAll();
  }
  waitThread();
}

void ServersThread::post(ServersCommand command, bool abortCurrent) {
  qz::qzMutexLocker lock(mMutex);
  mCommands.push_back(command);
  if (abortCurrent) mAbort.store(true);
  mWakeUp.wakeAll();
}

bool ServersThread::requestStart() {
  mStartsPending.fetch_add(1);
  post(SC_Start, false);
  return true;
}

bool ServersThread::requestStop() {
  post(SC_Stop, true);
  return true;
}

bool ServersThread::requestRestart() {
  mStartsPending.fetch_add(1);
  post(SC_Restart, true);
  return true;
}

void ServersThread::cancelWaiting() {
  qz::qzMutexLocker lock(mMutex);
  mAbort.store(true);
  mWakeUp.wakeAll();
}

void ServersThread::setState(ServersState state, const QString& message) {
  if (mState.load() == state) return;
  // Leaving "starting" is a start's outcome; it counts before it is told.
  const bool startEnds = mState.load() == SS_Starting;
  mState.store(state);
  if (startEnds) mStartsPending.fetch_sub(1);
  Q_EMIT serversStatusChanged(message);
  if (mTooLongSignalled.load()) Q_EMIT serverStartingFinallyStarted();
}

void ServersThread::reportTooLong() {
  if (mTooLongSignalled.exchange(true)) return;
  Q_EMIT serverStartingTooLong();
}

void ServersThread::run() {
  checkServers();
  mMutex.lock();
  qzHighResTimer timer;
  timer.start();
  while (mKeepRunning) {
    int command = SC_Check;
    if (mCommands.empty()) {
      const double elapsed = timer.getElapsedTimeInMilliSec();
      if (elapsed < kCheckIntervalMs)
        mWakeUp.wait(&mMutex, static_cast<std::uint32_t>(kCheckIntervalMs - elapsed));
      // The destructor's wake-up must not cost a check of the servers.
      if (!mKeepRunning) break;
    }
    if (!mCommands.empty()) {
      command = mCommands.front();
      mCommands.pop_front();
    }
    mMutex.unlock();
    switch (command) {
    case SC_Start:
    case SC_Restart:
      if (loadSettings()) {
        stopServers();
        startServers();
      } else {
        mStartsPending.fetch_sub(1);  // no start sequence, no outcome
      }
      break;
    case SC_Stop:
      if (loadSettings()) stopServers();
      break;
    default:
      if (timer.getElapsedTimeInMilliSec() >= kCheckIntervalMs) {
        checkServers();
        timer.start();
      }
      break;
    }
    mMutex.lock();
  }
  mMutex.unlock();
  mPg->stopPg(false);
  mElastic->killElastic();
}

bool ServersThread::loadSettings() {
  const auto hub = openIni(mHubSettingsPath);
  const QString localFolder = defaultLocalManagerFolder();
  QString databasePath =
      hub->value(QStringLiteral("localserver/databasePath"), localFolder + QStringLiteral("/databases"))
          .toString();
  QString dataFolder3d =
      hub->value(QStringLiteral("localserver/3dData"), localFolder + QStringLiteral("/3dData")).toString();
  databasePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
  dataFolder3d.replace(QLatin1Char('\\'), QLatin1Char('/'));
  mDatabasePath = utf8(databasePath);
  mDataFolder3d = utf8(dataFolder3d);
  bool valid = false;
  const unsigned startWaitSec =
      hub->value(QStringLiteral("localserver/elasticStartTimeoutSec"), kDefaultElasticStartWaitSec)
          .toUInt(&valid);
  mElasticStartWait = std::chrono::seconds(valid ? startWaitSec : kDefaultElasticStartWaitSec);

  const auto local = openIni(mDmuSettingsPath);
  mPgPort = local->value(QStringLiteral("localserver/pgport"), 0u).toUInt();
  mElasticPort = local->value(QStringLiteral("localserver/elasticport"), 0u).toUInt();
  const bool current = local->value(QStringLiteral("localserver/version")).toString() == kExpectedVersion;
  mServerPath = utf8(local->value(QStringLiteral("localserver/serverPath")).toString());
  if (mPgPort == 0 || mElasticPort == 0 || !current) return false;
  applySettings();

  if (!gStaleProcessesCleaned.exchange(true)) killStaleProcesses();
  return true;
}

void ServersThread::applySettings() {
  LocalPostgresCluster::Settings pg;
  pg.mDatabasePath = mDatabasePath;
  pg.mServerPath = mServerPath;
  pg.mPort = mPgPort;
  pg.mRoleName = mSuperuser->getRole();
  pg.mPassword = mSuperuser->getPassword();
  mPg->setSettings(pg);
  LocalElasticNode::Settings elastic;
  elastic.mDatabasePath = mDatabasePath;
  elastic.mServerPath = mServerPath;
  elastic.mHttpPort = mElasticPort;
  mElastic->setSettings(elastic);
}

void ServersThread::killStaleProcesses() {
  mPg->stopPg(false);
  const std::size_t killed = StaleElasticKiller::KillNodesOf(mElastic->elasticConfigFolder());
  if (killed != 0)
    logLine(qz::WARNING) << "Ended " << killed << " Elasticsearch process(es) left by an earlier hub";
}

void ServersThread::startServers() {
  setState(SS_Starting, QString());
  {
    // A stop or restart posted before this start began must still end its
    // waits: it was asked for after the start.
    qz::qzMutexLocker lock(mMutex);
    mAbort.store(std::any_of(mCommands.begin(), mCommands.end(),
                             [](int command) { return command == SC_Stop || command == SC_Restart; }));
  }
  mTooLongSignalled.store(false);

  logLine(qz::DEBUG) << "Start PG";
  std::string error;
  const QString localFolder = QFileInfo(mDmuSettingsPath).absolutePath();
  if (!LocalSuperuser::Load(utf8(localFolder), *mSuperuser, error)) {
    logLine(qz::CRITICAL) << error;
    setState(SS_Stopped, trayText("Could not start postgres server"));
    return;
  }
  applySettings();
  if (!mPg->ensurePgCluster()) {
    setState(SS_Stopped, trayText("Could not start postgres server"));
    return;
  }

  logLine(qz::DEBUG) << "Start elastic";
  if (!mElastic->configureElastic() || !mElastic->startElastic()) {
    setState(SS_Stopped, trayText("Could not start elasticsearch server"));
    return;
  }
  if (!mElastic->waitElasticHealthy(mElasticStartWait)) {
    mElastic->killElastic();
    setState(SS_Stopped, trayText("Could not start elasticsearch server"));
    return;
  }

  logLine(qz::DEBUG) << "Start migration";
  if (prepareDatabases() != 0)
    setState(SS_Stopped, trayText("Could not configure all servers"));
  else
    setState(SS_Running, QString());
}

void ServersThread::stopServers() {
  setState(SS_Stopping, QString());
  mPg->stopPg(false);
  mElastic->killElastic();
  setState(SS_Stopped, QString());
}

void ServersThread::checkServers() {
  if (mState.load() != SS_Running) return;
  const bool pgAlive = mPg->isPgReachable();
  if (!pgAlive) mPg->stopPg(false);
  const bool elasticAlive = mElastic->waitElasticHealthy(kElasticCheckWait);
  if (pgAlive && elasticAlive) return;
  QString message;
  if (!pgAlive) message += trayText("Postgres server stopped,");
  if (!elasticAlive) message += trayText("Elastic server stopped,");
  message.chop(1);
  setState(SS_Stopped, message);
}

int ServersThread::prepareDatabases() {
  // The check's parameters with the preparation's longer time-out and the
  // server's default database.
  qz::pg::qzPostgreConnectionParameters connection = mPg->checkParameters();
  connection.mDbName.clear();
  connection.mConnectTimeoutSec = 60;

  const std::string& folder = mDataFolder3d;
  if (!qz::qzDirUtils::MkpathUtf8(folder)) {
    logLine(qz::CRITICAL) << "Cannot create the 3D data folder " << folder;
    return 1;
  }
  const std::map<std::string, std::string> options{
      {"workingfolder", folder}, {"elasticport", std::to_string(mElasticPort)}};

  kv::migration::ModuleLoaderPointer loader;
  std::vector<kv::migration::MigrationModuleInterface*> modules;
  if (!loader.isNull()) {
    std::lock_guard<std::recursive_mutex> lock(kv::migration::ModuleLoader::sModuleLoaderMutex);
    modules = loader->instanciateAllModules();
  }
  // The manager registers itself with the loader, which keeps the modules'
  // libraries loaded while the manager owns their steps.
  kv::migration::MigrationManager manager(nullptr, nullptr, std::move(modules), loader.get(),
                                          kv::migration::VersionDescriptor::GetCurrentVersionDescriptor());
  kv::migration::MigrationParameters parameters;
  parameters.mPgParameters = connection;
  parameters.mDataFolder = folder;

  kv::deployment::ServersSwissKnife knife(nullptr);
  switch (manager.migrateDataGroup(kv::migration::MigrationManager::DG_ProxyOrServer, parameters, nullptr)) {
  case kv::migration::MigrationManager::MR_Missing:
    Q_EMIT serversInformationMessage(trayText("Preparing databases for first run"));
    return knife.createProxyAdministrationDb(connection, false, true, true, options) ? 0 : 10;
  case kv::migration::MigrationManager::MR_UpToDate:
  case kv::migration::MigrationManager::MR_Migrated:
    if (!kv::proxy::ProxyDb::MigrateDesignOfCouchDbs(manager, parameters)) return 10;
    return knife.updateProxyAdministrationDb(connection, options) ? 0 : 10;
  default:
    return 11;
  }
}

} // namespace kv
