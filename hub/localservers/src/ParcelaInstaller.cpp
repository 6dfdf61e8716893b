#include "ParcelaInstaller.h"

#include "HubDurationFormat.h"
#include "LocalBuildId.h"
#include "LocalIndexWait.h"
#include "LocalStoreCleaner.h"
#include "LocalStoreFolders.h"
#include "VerdanceJob.h"
#include "VerdanceProgress.h"

#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>
#include <DaemonRelayCore/DocStoreServices.h>
#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ProjectResourcesHelper.h>
#include <DaemonRelayCore/ProxyDb.h>
#include <DaemonRelayCore/ServersSwissKnife.h>
#include <HttpKit/CouchConnectionParameters.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofGeometricDbClient.h>
#include <LiveGenCore/ofGeometryPoolManager.h>
#include <MigrationEngine/ModuleLoader.h>
#include <MigrationEngine/ModuleLoaderPointer.h>
#include <MigrationEngine/VersionDescriptor.h>
#include <PgRecordStore/DocStoreRiver.h>
#include <PgRecordStore/DocStoreRiverPgAdapter.h>
#include <ScriptMigration/ScriptMigrationManager.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzHighResTimer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

namespace {

constexpr const char* kCancelled = "Failed to install parcela, cancelled by user";
constexpr const char* kExpectedBuildVersion = "8.0";

QString installText(const char* text) { return QCoreApplication::translate("VerdanceProxy", text); }

qz::qzLogObject info() { return qz::qzLogObject(qz::INFO, nullptr, qz::qzLog::editPtr()); }

/// The phase's duration, the stopwatch restarted for the next one.
std::string lap(qzHighResTimer& timer) {
  const auto ms = static_cast<std::int64_t>(timer.getElapsedTimeInMilliSec());
  timer.start();
  return kv::impl::formatDuration(ms, 1, false);
}

/// A failure named after the cancel when the operation was cancelled.
QString failure(const qz::qzCancelFlag& cancel, const char* otherwise) {
  return installText(cancel.isRaised() ? kCancelled : otherwise);
}

/// What the user is told of a failed unpack: only a package that does not
/// open speaks of the pass phrase.
const char* unpackFailure(std::int32_t result) {
  switch (result) {
  case kv::migration::MigrationManager::PR_NoPath:
    return QT_TRANSLATE_NOOP("VerdanceProxy",
                             "This parcela is not up to date and thus cannot be installed");
  case kv::migration::MigrationManager::PR_NoRoom:
    return QT_TRANSLATE_NOOP("VerdanceProxy",
                             "Failed to install parcela, there is no room left on the disk");
  case kv::migration::MigrationManager::PR_ServerLost:
    return QT_TRANSLATE_NOOP("VerdanceProxy",
                             "Failed to install parcela, the database server cannot be reached");
  case kv::migration::MigrationManager::PR_Unreadable:
    return QT_TRANSLATE_NOOP("VerdanceProxy", "Parcela is unreadable, either the password you "
                                              "entered is wrong or the version is incorrect");
  default:
    return QT_TRANSLATE_NOOP(
        "VerdanceProxy", "Failed to install parcela, its data could not be unpacked or migrated");
  }
}

/// The administration session, opened again when a server restart ended it,
/// waiting up to 30 s for the server to come back.
bool reconnect(kv::proxy::ProxyDb& database) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!database.isConnectionOpen()) {
    std::string error;
    if (database.openProxyConnection(nullptr, nullptr, &error)) {
      info() << "Administration connection opened again for the clean-up";
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
          << "Cannot clean up after the failed installation: " << error;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return true;
}

} // namespace

ParcelaInstaller::ParcelaInstaller(VerdanceJob& job) : mJob(job), mPath(job.mArguments.at(0)) {}

bool ParcelaInstaller::run(QString& message) {
  const std::string& passPhrase = mJob.mArguments.at(1);
  const std::string& work = mJob.mSettings.mWorkingFolder;
  const qz::qzCancelFlag& cancel = mJob.mCancel;
  mJob.mProgress.declareSteps({80, 15, 5});
  info() << "Start installing build from file " << mPath;
  mJob.mProgress.add(1);
  qzHighResTimer timer;
  timer.start();

  // The manager is registered with the loader that owns the code of its
  // steps, and destroyed before this operation ends.
  std::unique_ptr<kv::migration::ScriptMigrationManager> migration;
  kv::migration::ModuleLoaderPointer loader;
  {
    std::lock_guard<std::recursive_mutex> lock(kv::migration::ModuleLoader::sModuleLoaderMutex);
    std::vector<kv::migration::MigrationModuleInterface*> modules;
    if (!loader.isNull()) modules = loader->instanciateAllModules();
    migration = std::make_unique<kv::migration::ScriptMigrationManager>(
        &mJob.mPgPool, mJob.mHttpPool, std::move(modules), loader.get(),
        kv::migration::VersionDescriptor::GetCurrentVersionDescriptor());
  }

  qz::qzDirUtils::MkpathUtf8(work);
  qz::qzVariant::qzVariantMapImpl properties;
  const std::int32_t unpacked =
      migration->migrateParcela(mPath, passPhrase, work, mJob.mLocalConnection, properties, mUnpackFolder,
                                mBuildDataFolder, cancel.pointer());
  if (unpacked != kv::migration::MigrationManager::PR_Done) {
    if (!mUnpackFolder.empty()) qz::qzDirUtils::ClearFolderUtf8(mUnpackFolder, true);
    message = failure(cancel, unpackFailure(unpacked));
    return false;
  }

  of::ofBuildProperties header;
  header.initFromMap(properties);
  mBuildId = header.getBuildId();
  mProjectId = header.getProjectId();
  // The package names the build's folder and database: it is outside input
  // like any request.
  std::string buildFolder;
  if (!LocalBuildId::FolderOf(work, mBuildId, buildFolder, message) || !LocalBuildId::Check(mProjectId, message)) {
    qz::qzDirUtils::ClearFolderUtf8(mUnpackFolder, true);
    return false;
  }

  kv::proxy::BuildType type{};
  if (mJob.mProxyDb.hasBuildStatus(mBuildId, type)) {
    qz::qzDirUtils::ClearFolderUtf8(mUnpackFolder, true);
    if (static_cast<unsigned>(type) & 2u) {
      message = installText("Database is already installed");
      return false;
    }
    // A downloaded build becomes an installed one, without expiry.
    if (!mJob.mProxyDb.setBuildType(mBuildId, 2)) {
      message = installText("Failed to install parcela, could not update build type");
      return false;
    }
    mJob.mProxyDb.removeCredential(mBuildId);
    return true;
  }
  info() << "Migrate/unpack build in " << lap(timer);

  if (install(cancel, message)) {
    removeUnpacked();
    info() << "Build " << mBuildId << " installed from file " << mPath;
    return true;
  }
  removeUnpacked();
  migration.reset();
  // A server restart that made the installation fail also ended the
  // administration session, on which the clean-up runs.
  if (!reconnect(mJob.mProxyDb)) return false;
  // A cancel ends the installation, not the taking back of what it made:
  // with the request's flag still set, the clean-up's workers would stop at
  // once and leave the build's pool files behind. Not a const object: the
  // callees read it through the flag's atomic view.
  qz::qzCancelFlag cleanUpRuns;
  VerdanceJob cleanUp{mJob.mProxyDb,   mJob.mSettings, mJob.mLocalConnection, mJob.mPgPool,
                      mJob.mHttpPool,  mJob.mToken,    mJob.mArguments,       mJob.mValue,
                      mJob.mSource,    cleanUpRuns,    mJob.mProgress,        mJob.mDebugDocumentRiver,
                      mJob.mSession};
  LocalStoreCleaner::Run(cleanUp, true);
  return false;
}

bool ParcelaInstaller::install(const qz::qzCancelFlag& cancel, QString& message) {
  auto cancelled = [&] {
    if (!cancel.isRaised()) return false;
    message = installText(kCancelled);
    return true;
  };
  if (cancelled()) return false;
  mJob.mProgress.add(14);
  qzHighResTimer timer;
  timer.start();

  // The restore names the database after the dump's folder: the unpacked
  // data moves to a folder named by the build id, beside the unpack folder.
  mRestoreFolder = mUnpackFolder + ".restore";
  const std::string named = mRestoreFolder + "/" + mBuildId;
  std::string error;
  if (!qz::qzDirUtils::MkpathUtf8(mRestoreFolder) ||
      !qz::qzDirUtils::RenameFileUtf8(mBuildDataFolder, named, &error)) {
    message = installText("Failed to restore pg db");
    return false;
  }
  mBuildDataFolder = named;

  kv::deployment::ServersSwissKnife knife(&mJob.mPgPool);
  const int workers = std::max(qz::qzSystemUtils::GetIdealThreadCount() - 2, 1);
  if (!knife.restoreBuild(mJob.mLocalConnection, mBuildDataFolder, workers, true, cancel.flag(), {})) {
    message = failure(cancel, "Failed to restore pg db");
    return false;
  }
  if (cancelled()) return false;
  info() << "Restore pg db in " << lap(timer);
  mJob.mProgress.add(14);

  qz::pg::qzPostgreConnectionParameters buildDb = mJob.mLocalConnection;
  buildDb.mDbName = mBuildId;
  {
    of::ofGeometricDbClient client(buildDb);
    if (!client.isValid()) {
      message = installText("Failed to open ZeRirAro db");
      return false;
    }
    of::ofBuildProperties stored;
    if (!client.getAllBuildProperties(stored)) {
      message = installText("Failed to retrieve build properties");
      return false;
    }
    mProjectId = stored.getProjectId();
    if (mProjectId.empty()) {
      message = installText("Error project id is empty");
      return false;
    }
    // The pool folder is named as the viewer names it, from the build
    // database's properties: a header that says otherwise (or nothing)
    // would put the geometry where no viewer looks.
    const std::string mirror = stored.getSourceModelMirrorVersion();
    // A build without one has the properties' default, which is valid.
    if (!LocalBuildId::CheckMirrorVersion(mirror, message)) return false;
    mPoolFolder = LocalStoreFolders::Pool(mJob.mSettings.mWorkingFolder + "/..", mProjectId, mirror);
    if (stored.getBuildVersion() != kExpectedBuildVersion) {
      message = installText("Error bad project db version, got %1 expect %2")
                    .arg(QString::fromStdString(stored.getBuildVersion()), QString(kExpectedBuildVersion));
      return false;
    }
  }
  if (!LocalBuildId::Check(mProjectId, message) || cancelled()) return false;

  kv::proxy::DocStoreRiver river(std::max(2, qz::qzSystemUtils::GetIdealThreadCount() / 2), 1000,
                                 mJob.mDebugDocumentRiver);
  if (!mJob.mHttpPool) {
    message = installText("Failed to create docstore");
    return false;
  }
  kv::proxy::behavior::ProjectResourcesHelper resources(mJob.mProxyDb, *mJob.mHttpPool, mJob.mPgPool,
                                                        qz::couch::CouchConnectionParameters(),
                                                        mJob.mSettings.mElastic, &river, nullptr, nullptr,
                                                        nullptr, nullptr);
  if (!resources.checkOrCreateProjectResources(mProjectId, true, true, false, false)) {
    message = installText("Failed to create docstore");
    return false;
  }
  timer.start();

  {
    of::ofGeometryPoolManager pool(mPoolFolder);
    if (!pool.openFolder()) {
      message = installText("Failed to open pool manager");
      return false;
    }
    error.clear();
    const bool added = pool.retrieveBuildFilesFromBuildFolder(mJob.mPgPool, mJob.mLocalConnection, mBuildId,
                                                              false, mBuildDataFolder, true, error, cancel.flag());
    pool.closeFolder();
    if (!added) {
      message = cancel.isRaised()
                    ? installText(kCancelled)
                    : installText("Failed to add files to source model folder (%1)").arg(QString::fromStdString(error));
      return false;
    }
  }
  if (cancelled()) return false;
  info() << "Restore build files in " << lap(timer);
  mJob.mProgress.add(15);
  mJob.mProgress.add(14);

  if (!kv::server::RestoreDocStore(mBuildDataFolder + "/data.cdb", mJob.mPgPool, mJob.mLocalConnection, mProjectId,
                                   true, false, 2097152, 2048, cancel.pointer())) {
    message = failure(cancel, "Fail to restore metadata");
    return false;
  }
  if (cancelled()) return false;
  info() << "Restore metadata in " << lap(timer);
  mJob.mProgress.add(14);

  LocalIndexWait::WaitForBuild(mJob, mBuildId, mProjectId, cancel, installText(kCancelled), message);
  if (!message.isEmpty()) return false;
  mJob.mProgress.add(14);

  qz::pg::qzPostgreConnectionParameters store = mJob.mLocalConnection;
  store.mDbName = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(mProjectId);
  auto* adapter = dynamic_cast<kv::proxy::DocStoreRiverEsAdapter*>(river.getDstAdapter(store));
  if (!adapter) {
    message = installText("install build, Failed to get es river adpater");
  } else {
    std::int64_t sequence = -1;
    if (!kv::proxy::DocStoreRiverPgAdapter::GetMaxDocumentSequence(sequence, store, mJob.mPgPool)) {
      message = installText("install build, Failed to get pg sequence number");
    } else {
      while (sequence >= 0 && adapter->getIndexInfoSequenceNumber() < sequence) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (cancel.isRaised()) {
          message = installText("cancelled by user");
          break;
        }
      }
    }
  }
  river.removeRiver(store);
  if (!message.isEmpty()) return false;

  if (!copyBuildFiles(cancel, message)) return false;
  if (cancel.isRaised()) {
    message = installText("cancelled by user");
    return false;
  }
  qz::qzDirUtils::ClearFolderUtf8(mUnpackFolder, true, nullptr, cancel.pointer());
  qz::qzDirUtils::ClearFolderUtf8(mRestoreFolder, true, nullptr, cancel.pointer());
  if (cancel.isRaised()) {
    message = installText("cancelled by user");
    return false;
  }
  mJob.mProgress.add(4);
  timer.start();
  if (!publish(message)) return false;
  info() << "Publish build in " << lap(timer);
  return true;
}

void ParcelaInstaller::removeUnpacked() {
  if (!mUnpackFolder.empty()) qz::qzDirUtils::ClearFolderUtf8(mUnpackFolder, true);
  if (!mRestoreFolder.empty()) qz::qzDirUtils::ClearFolderUtf8(mRestoreFolder, true);
}

bool ParcelaInstaller::copyBuildFiles(const qz::qzCancelFlag& cancel, QString& message) {
  if (cancel.isRaised()) {
    message = installText("cancelled by user");
    return false;
  }
  mJob.mProgress.add(10);
  const std::string folder = mJob.mSettings.mWorkingFolder + "/" + mBuildId;
  qz::qzDirUtils::MkpathUtf8(folder);
  const std::vector<std::string> extensions{"compressed", "ofgeom"};
  std::vector<std::string> names;
  qz::qzDirUtils::GlobFileAndFolderUtf8(mBuildDataFolder, nullptr, &names, &extensions, 4);
  for (const std::string& name : names) {
    if (!qz::qzDirUtils::CopyFileUtf8(mBuildDataFolder + "/" + name, folder + "/" + name, true)) {
      message = installText("Failed to copy build file %1").arg(QString::fromStdString(name));
      return false;
    }
    if (cancel.isRaised()) {
      message = installText("cancelled by user");
      return false;
    }
  }
  return true;
}

bool ParcelaInstaller::publish(QString& message) {
  kv::deployment::ServersSwissKnife knife(&mJob.mPgPool);
  // The build's properties (name, project, date, version) as its database
  // holds them: the record the hub lists the build from.
  std::string properties;
  if (!knife.publishBuild(mJob.mPgPool, mJob.mLocalConnection, mJob.mSettings.mElastic, mBuildId, mProjectId,
                          properties)) {
    message = installText("Failed to publish build");
    return false;
  }
  if (!mJob.mProxyDb.createOrReplaceBuildStatus(mBuildId, mProjectId, std::string(), kv::proxy::BT_Parcela) ||
      !mJob.mProxyDb.updateBuildStatus(mBuildId, kv::proxy::BS_Published, std::string(), &properties, nullptr,
                                       std::string())) {
    message = installText("Failed to create/set build status");
    return false;
  }
  mJob.mProgress.add(2);
  return true;
}

} // namespace kv
