#include <LumerisHubTray/VerdanceProxy.h>

#include "LocalStoreCleaner.h"
#include "VerdanceJob.h"
#include "VerdanceOperations.h"
#include "VerdanceProgress.h"

#include <DaemonRelayCore/ProxyDb.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzWaitCondition.h>

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <map>
#include <utility>

namespace kv {

namespace {

qz::qzLogObject logLine(qz::qzLogType type) {
  return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr());
}

QString managerText(const char* text) { return QCoreApplication::translate("VerdanceProxy", text); }

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::size_t expectedArguments(VerdanceProxy::Operation operation) {
  switch (operation) {
  case VerdanceProxy::InstallParcela:
  case VerdanceProxy::DownloadBuild:
  case VerdanceProxy::OpenLocalSession: return 2;
  case VerdanceProxy::RemoveBuild:
  case VerdanceProxy::RenewBuild: return 1;
  default: return 0;
  }
}

/// The installed builds grouped by project, projects by name and builds by
/// generation date; empty, after a CRITICAL line, when the list cannot be read.
std::vector<LocalProjectBuilds> readLocalBuilds(kv::proxy::ProxyDb& database) {
  std::vector<LocalProjectBuilds> projects;
  database.cleanExpiredBuilds();
  std::vector<kv::proxy::ProxyDb::BuildStatusContainer> records;
  if (!database.getBuildStatus(records, true, std::string(), kv::proxy::BS_Unknown, std::string())) {
    logLine(qz::CRITICAL) << "Fail to retrieve build list";
    return projects;
  }
  for (const auto& record : records) {
    LocalBuild build;
    if (!record.extractBuildProperties(build.mProperties)) continue;
    build.mGenerationDate = QDateTime::fromString(fromUtf8(build.mProperties.getGenerationDate()), Qt::ISODate);
    if (record.mCredentialExpiration != 0)
      build.mExpiry = QDateTime::fromMSecsSinceEpoch(record.mCredentialExpiration);
    build.mStatus = static_cast<std::int32_t>(record.mStatus);
    build.mBuildType = static_cast<std::int32_t>(record.mBuildType);
    build.mValid = true;
    const QString projectId = fromUtf8(record.mProjectId);
    auto project = std::find_if(projects.begin(), projects.end(),
                                [&projectId](const LocalProjectBuilds& p) { return p.mProjectId == projectId; });
    if (project == projects.end()) {
      LocalProjectBuilds added;
      added.mProjectId = projectId;
      added.mProjectName = fromUtf8(build.mProperties.getProjectComment());
      projects.push_back(std::move(added));
      project = projects.end() - 1;
    }
    if (record.mStatus == kv::proxy::BS_Published) project->mHasPublishedBuild = true;
    project->mBuilds.push_back(std::move(build));
  }
  std::stable_sort(projects.begin(), projects.end(),
                   [](const LocalProjectBuilds& a, const LocalProjectBuilds& b) { return a.mProjectName < b.mProjectName; });
  for (LocalProjectBuilds& project : projects)
    std::stable_sort(project.mBuilds.begin(), project.mBuilds.end(), [](const LocalBuild& a, const LocalBuild& b) {
      return a.mGenerationDate < b.mGenerationDate;
    });
  return projects;
}

} // namespace

/// What the requester's thread and the manager's thread share, under mMutex
/// (the worker reads the request members without it while it runs: requests
/// are refused until it has finished).
struct VerdanceProxy::Shared {
  explicit Shared(const qz::pg::qzPostgreConnectionParameters& connection)
      : mPgPool("VerdanceProxy"), mLocalConnection(connection) {
    mPgPool.setKeepOpenDurationSec(600);
    mPgPool.setMaxConcurrentConnection(5);
  }

  qz::pg::qzPostgreConnectionPool mPgPool;
  qz::pg::qzPostgreConnectionParameters mLocalConnection;
  mutable qz::qzMutex mMutex;
  qz::qzWaitCondition mWakeUp;
  std::vector<LocalProjectBuilds> mBuilds;
  LocalSession mSession;
  std::vector<std::string> mArguments;
  DownloadSource mSource;
  std::uint64_t mValue = 0;
  Operation mOperation = NoOperation;
  bool mStop = false;
};

VerdanceProxy::VerdanceProxy(const qz::qzMultithreadTemplateHolder<std::string>& token,
                             const qz::pg::qzPostgreConnectionParameters& localConnection,
                             qz::http::HttpConnectionPool* pool, bool debugDocumentRiver)
    : mHttpPool(pool), mToken(token), mDebugDocumentRiver(debugDocumentRiver),
      mShared(std::make_unique<Shared>(localConnection)) {
  start(QThread::InheritPriority);
}

VerdanceProxy::~VerdanceProxy() {
  {
    qz::qzMutexLocker lock(mShared->mMutex);
    mShared->mStop = true;
    mShared->mWakeUp.wakeAll();
  }
  wait();
  // The worker's last act is to unlock the mutex; QThread::wait's join is
  // made inside Qt, which the thread sanitizer does not see, so taking the
  // mutex once more orders everything the worker did before the members go.
  qz::qzMutexLocker lock(mShared->mMutex);
}

void VerdanceProxy::setPgPort(std::uint32_t port) {
  qz::qzMutexLocker lock(mShared->mMutex);
  mShared->mLocalConnection.mPort = port;
}

bool VerdanceProxy::request(Operation operation, std::vector<std::string> arguments, std::uint64_t value,
                            const DownloadSource* source) {
  qz::qzMutexLocker lock(mShared->mMutex);
  if (mShared->mOperation != NoOperation) return false;
  mShared->mOperation = operation;
  mShared->mArguments = std::move(arguments);
  mShared->mValue = value;
  if (source) mShared->mSource = *source;
  mCancel.reset();
  Q_EMIT startProcessing(operation);
  mShared->mWakeUp.wakeAll();
  return true;
}

bool VerdanceProxy::initialize() { return request(Initialize, {}, 0, nullptr); }

bool VerdanceProxy::installParcela(const std::string& pathUtf8, const std::string& passPhrase) {
  return request(InstallParcela, {pathUtf8, passPhrase}, 0, nullptr);
}

bool VerdanceProxy::cleanUp() { return request(CleanUp, {}, 0, nullptr); }

bool VerdanceProxy::removeBuild(const std::string& buildId) { return request(RemoveBuild, {buildId}, 0, nullptr); }

bool VerdanceProxy::downloadBuild(const std::string& pgLogin, const std::string& pgPassword,
                                  const DownloadSource& source, std::int64_t expiry) {
  return request(DownloadBuild, {pgLogin, pgPassword}, static_cast<std::uint64_t>(expiry), &source);
}

bool VerdanceProxy::renewBuild(const std::string& buildId, std::int64_t expiry) {
  return request(RenewBuild, {buildId}, static_cast<std::uint64_t>(expiry), nullptr);
}

bool VerdanceProxy::openLocalSession(const std::string& buildId, const std::string& projectId) {
  return request(OpenLocalSession, {buildId, projectId}, 0, nullptr);
}

void VerdanceProxy::cancel() { mCancel.raise(); }

std::vector<LocalProjectBuilds> VerdanceProxy::getLocalBuilds() const {
  qz::qzMutexLocker lock(mShared->mMutex);
  return mShared->mBuilds;
}

void VerdanceProxy::clearLocalBuilds() {
  qz::qzMutexLocker lock(mShared->mMutex);
  mShared->mBuilds.clear();
}

LocalSession VerdanceProxy::getLocalSession() const {
  qz::qzMutexLocker lock(mShared->mMutex);
  return mShared->mSession;
}

void VerdanceProxy::run() {
  Shared& shared = *mShared;
  shared.mMutex.lock();
  while (!shared.mStop) {
    if (shared.mOperation == NoOperation) shared.mWakeUp.wait(&shared.mMutex);
    const Operation operation = shared.mStop ? NoOperation : shared.mOperation;
    qz::pg::qzPostgreConnectionParameters connection = shared.mLocalConnection;
    shared.mMutex.unlock();

    if (operation != NoOperation) {
      bool result = false;
      QString message;
      connection.mDbName.clear();
      kv::proxy::ProxyDb database(connection, kv::proxy::ProxyDb::VerdanceProxy());
      std::string openError;
      if (!database.openProxyConnection(nullptr, nullptr, &openError)) {
        if (operation != Initialize)
          message = managerText("Failed to open connection with pg database (%1)").arg(fromUtf8(openError));
      } else {
        VerdanceSettings settings;
        if (!VerdanceSettings::Read(database.getSettings(), settings)) {
          logLine(qz::CRITICAL) << "Error while extracting settings";
        } else if (!mInitialized && operation != Initialize) {
          logLine(qz::CRITICAL) << "Initialization not completed";
        } else {
          VerdanceProgress progress([this](int percent) { Q_EMIT proxyProgressChanged(percent); });
          LocalSession session;
          VerdanceJob job{database,      settings,      connection,    shared.mPgPool,
                          mHttpPool,     mToken,        shared.mArguments, shared.mValue,
                          shared.mSource, mCancel,      progress,      mDebugDocumentRiver,
                          session};
          result = runOperation(operation, job, message);
          std::vector<LocalProjectBuilds> builds = readLocalBuilds(database);
          qz::qzMutexLocker lock(shared.mMutex);
          shared.mBuilds.swap(builds);
          if (result && operation == OpenLocalSession) shared.mSession = session;
        }
      }
      if (!message.isEmpty()) logLine(qz::CRITICAL) << message.toUtf8().constData();
      {
        qz::qzMutexLocker lock(shared.mMutex);
        shared.mOperation = NoOperation;
      }
      Q_EMIT endProcessing(operation, result, message);
    }
    shared.mMutex.lock();
  }
  shared.mMutex.unlock();
}

bool VerdanceProxy::runOperation(Operation operation, VerdanceJob& job, QString& message) {
  if (job.mArguments.size() != expectedArguments(operation)) return false;
  switch (operation) {
  case Initialize: {
    int major = 0;
    int minor = 0;
    if (!job.mProxyDb.getPgDbVersion(major, minor) || major != 7 || minor != 0) {
      message = managerText("Pg DB version mismatch got %1.%2, expecting %3.%4").arg(major).arg(minor).arg(7).arg(0);
      return false;
    }
    const bool cleaned = LocalStoreCleaner::Run(job, false);
    if (cleaned) mInitialized = true;
    return cleaned;
  }
  case InstallParcela: return verdance::InstallParcela(job, message);
  case CleanUp: return LocalStoreCleaner::Run(job, true);
  case RemoveBuild: return verdance::RemoveBuild(job, message);
  case DownloadBuild: {
    // The download's working folder is the store's root, above "builds".
    VerdanceSettings settings = job.mSettings;
    settings.mWorkingFolder += "/..";
    VerdanceJob download{job.mProxyDb, settings,   job.mLocalConnection, job.mPgPool, job.mHttpPool,
                         job.mToken,   job.mArguments, job.mValue,       job.mSource, job.mCancel,
                         job.mProgress, job.mDebugDocumentRiver, job.mSession};
    return verdance::DownloadBuild(download, message);
  }
  case RenewBuild: return verdance::RenewBuild(job, message);
  case OpenLocalSession: return verdance::OpenLocalSession(job, message);
  default: return false;
  }
}

} // namespace kv
