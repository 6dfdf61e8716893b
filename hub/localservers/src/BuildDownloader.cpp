/*
 * Brings one build from a remote proxy into the local store, or only adds a credential when the
 * local administration database already knows the build. The work runs as a fixed chain: build
 * files over HTTPS, database restore and property check, geometry pool, metadata documents,
 * publication. Later steps rely on members that earlier ones fill, such as the build folder, the
 * project id and the mirror version, so the steps cannot be reordered. A step that fails returns
 * false with its reason in message, and the first failure ends the run. Cancellation is
 * cooperative: the flag is handed to the long calls and looked at between them.
 */
#include "BuildDownloader.h"

#include "LocalBuildId.h"
#include "LocalIndexWait.h"
#include "LocalStoreFolders.h"
#include "VerdanceJob.h"
#include "VerdanceProgress.h"

#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>
#include <DaemonRelayCore/DocStoreServices.h>
#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ProjectResourcesHelper.h>
#include <DaemonRelayCore/ProxyDb.h>
#include <DaemonRelayCore/ProxyUtilities.h>
#include <DaemonRelayCore/ServersSwissKnife.h>
#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/Url.h>
#include <LiveGenCore/GeometricDataRetrieverHttpImplementation.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbClient.h>
#include <LiveGenCore/ofGeometryPoolManager.h>
#include <PgRecordStore/DocStoreRiver.h>
#include <PgRecordStore/DocStoreRiverPgAdapter.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace kv {

namespace {

// The source text is also the key of its translation, so a changed wording here needs the same
// change in the translation files.
constexpr const char* kCancelled = "cancelled by user";
// Compared as text with the version in the proxy's build properties: "8" or "8.1" is refused as
// well.
constexpr const char* kExpectedBuildVersion = "8.0";
constexpr const char* kServerVersion = "7.0";

// The class name is the translation context and must match the one in the translation files;
// without an entry, Qt returns the source text itself.
QString text(const char* source) { return QCoreApplication::translate("VerdanceProxy", source); }

/// The callees below take a writable flag but only read it (atomically):
/// the flag is no const object, so dropping the const is sound.
bool* readOnly(const qz::qzCancelFlag& cancel) { return const_cast<bool*>(cancel.pointer()); }

/// The document types of the metadata store, for the river's adapter.
short documentType(const std::string& name) { return kv::proxy::DocTypeFromName(name); }

/// The proxy's build database, over TLS with the server's certificate and
/// host name checked.
qz::pg::qzPostgreConnectionParameters RemoteDatabase(const VerdanceJob& job) {
  qz::pg::qzPostgreConnectionParameters remote;
  remote.mDbName = job.mSource.mDatabaseName;
  // The job's arguments are positional, login first and then password; at() throws
  // std::out_of_range when one is absent, which would come out of the constructor.
  remote.mUser = job.mArguments.at(0);
  remote.mPassword = job.mArguments.at(1);
  remote.mHost = job.mSource.mHost;
  remote.mPort = job.mSource.mPgPort;
  remote.mApplicationName = "3davaviLumerysHub Download";
  remote.mConnectTimeoutSec = 20;
  remote.mSslRequired = true;
  remote.mClientEncoding = "UTF8";
  return remote;
}

} // namespace

// The proxy's database name serves as the local build id too. The remote connection is built once
// here, and steps that need another database work on a copy of it.
BuildDownloader::BuildDownloader(VerdanceJob& job)
    : mJob(job), mBuildId(job.mSource.mDatabaseName), mRemote(RemoteDatabase(job)) {}

// Expects an empty message, because copyDocuments takes any text in it for a failure.
bool BuildDownloader::run(QString& message) {
  mJob.mProgress.declareSteps({80, 15, 5});
  mJob.mProgress.add(1);
  // The source names the build's folder and databases: outside input.
  if (!LocalBuildId::FolderOf(mJob.mSettings.mWorkingFolder + "/builds", mBuildId, mBuildFolder, message))
    return false;
  // Same server and login as the job's local connection, but aimed at the build's own database,
  // which exists only after restoreAndCheck.
  mLocalBuild = mJob.mLocalConnection;
  mLocalBuild.mDbName = mBuildId;

  kv::proxy::BuildType type{};
  // A recorded build is not fetched again. This test must stay ahead of the folder clearing below,
  // which would otherwise delete the files of an installed build.
  if (mJob.mProxyDb.hasBuildStatus(mBuildId, type)) return recordCredential(static_cast<unsigned>(type), message);

  const qz::qzCancelFlag& cancel = mJob.mCancel;
  auto cancelled = [&] {
    if (!cancel.isRaised()) return false;
    message = text(kCancelled);
    return true;
  };
  if (cancelled()) return false;
  // No status record exists at this point, so what the folder holds is no recorded build, for
  // instance the remains of a download that failed halfway.
  if (qz::qzDirUtils::DirExistsUtf8(mBuildFolder)) qz::qzDirUtils::ClearFolderUtf8(mBuildFolder, true);
  if (!qz::qzDirUtils::MkpathUtf8(mBuildFolder)) {
    message = text("cannot create build path");
    return false;
  }
  if (cancelled()) return false;
  if (!fetchBuildFiles(cancel, message) || cancelled()) return false;
  // Needs the files fetched just before, and sets the project id, mirror version and properties
  // that the next steps read. A cancel that arrives at its end is caught early in
  // fillGeometryPool.
  if (!restoreAndCheck(cancel, message)) return false;
  if (!fillGeometryPool(cancel, message) || cancelled()) return false;
  if (!copyDocuments(cancel, message) || cancelled()) return false;
  // The flag is not looked at any more from here: once publication begins, a cancel has no effect
  // on it.
  return publish(message);
}

// Handles a build that is already recorded. Types with both low bits clear are refused; an
// installed parcela is first marked as downloaded too, and the credential is added only if that
// change succeeds.
bool BuildDownloader::recordCredential(unsigned type, QString& message) {
  if ((type & 3u) == 0) {
    message = text("unknown error");
    return false;
  }
  if (type == kv::proxy::BT_Parcela && !mJob.mProxyDb.setBuildType(mBuildId, kv::proxy::BT_ParcelaDownloaded)) {
    message = text("database is already installed");
    return false;
  }
  if (!mJob.mProxyDb.addCredential(mBuildId, mJob.mValue)) {
    message = text("cannot insert credentials");
    return false;
  }
  // Together with the 1 added at the start of run(), this brings the short path to 99.
  mJob.mProgress.add(98);
  return true;
}

bool BuildDownloader::fetchBuildFiles(const qz::qzCancelFlag& cancel, QString& message) {
  qz::Url server(qz::Url::CS_Empty);
  server.setSchema("https");
  server.setHost(mJob.mSource.mHost);
  server.setPath(mJob.mSource.mPath);
  // Keeps the low 16 bits, as fillGeometryPool does, so that both steps reach the same port: 65979
  // (65536 + 443) becomes 443.
  server.setPort(static_cast<std::uint16_t>(mJob.mSource.mHttpPort & 0xFFFFu));
  if (!mJob.mHttpPool) {
    message = text("Fail to retrieve visibler list");
    return false;
  }
  // Borrowed from the pool: every way out below this line has to release it exactly once.
  qz::http::HttpConnection* connection = mJob.mHttpPool->getHttpConnection(server.getHost(), server.getPort());
  std::set<std::uint64_t> sets;
  bool answered = false;
  const bool listed = ofLoader::GeometricDataRetrieverHttpImplementation::GetVisiblerSetsList(
      *connection, server, mJob.mToken.getValue(), mBuildId, sets, readOnly(cancel), &answered);
  // The list call answers false for an empty list too: a whole answer with
  // no set is a build without visibility sets.
  const bool noSets = !listed && answered && !cancel.isRaised();
  if (!listed && !noSets) {
    mJob.mHttpPool->releaseHttpConnection(connection);
    message = text(cancel.isRaised() ? kCancelled : "Fail to retrieve visibler list");
    return false;
  }
  if (cancel.isRaised()) {
    mJob.mHttpPool->releaseHttpConnection(connection);
    message = text(kCancelled);
    return false;
  }
  // Three fixed files plus one for each visibility set. Sets 3 and 42 add
  // "visiblers_3.vis.compressed" and "visiblers_42.vis.compressed", five files in all; with no
  // sets only the fixed ones are requested.
  std::list<std::string> files{"data.pg", "ld.ofgeom", "DynamicLowDef.bin.compressed"};
  for (const std::uint64_t id : sets) files.push_back("visiblers_" + std::to_string(id) + ".vis.compressed");

  const bool fetched = ofLoader::GeometricDataRetrieverHttpImplementation::GetBuildFileUtf8(
      mJob.mToken, server, mBuildId, files, mBuildFolder, of::ofBuildProperties::CL_Invalid, readOnly(cancel), 1,
      nullptr);
  mJob.mHttpPool->releaseHttpConnection(connection);
  if (!fetched || cancel.isRaised()) {
    message = text(cancel.isRaised() ? kCancelled : "Fail to retrieve build files");
    return false;
  }
  mJob.mProgress.add(9);
  return true;
}

bool BuildDownloader::restoreAndCheck(const qz::qzCancelFlag& cancel, QString& message) {
  kv::deployment::ServersSwissKnife knife(&mJob.mPgPool);
  // Leaves two threads to the rest of the machine but never drops below one worker: 8 threads give
  // 6 workers, 2 threads give 1.
  const int workers = std::max(qz::qzSystemUtils::GetIdealThreadCount() - 2, 1);
  if (!knife.restoreBuild(mJob.mLocalConnection, mBuildFolder, workers, true, cancel.flag(), {})) {
    message = text(cancel.isRaised() ? kCancelled : "postgres restoration failed");
    return false;
  }
  mJob.mProgress.add(10);

  // The properties are read from the proxy's database, not from the copy just restored.
  of::ofGeometricDbClient client(mRemote);
  if (!client.isValid()) {
    message = text("postgres database is not valid");
    return false;
  }
  if (!client.getAllBuildProperties(mProperties)) {
    message = text("build properties are not valid");
    return false;
  }
  if (cancel.isRaised()) {
    message = text(kCancelled);
    return false;
  }
  if (mProperties.getBuildVersion() != kExpectedBuildVersion) {
    message = text("version mismatch");
    return false;
  }
  // Both values come from the remote side and become parts of folder and database names, so no
  // later step may run unless the checks below pass.
  mProjectId = mProperties.getProjectId();
  mMirror = mProperties.getSourceModelMirrorVersion();
  // Both name the pool folder and the project's databases. The mirror
  // version is never empty: a build without one has the properties'
  // default.
  return LocalBuildId::Check(mProjectId, message) && LocalBuildId::CheckMirrorVersion(mMirror, message);
}

// Fills the pool folder chosen by project id and mirror version; builds that agree in both share
// it. The list of source models comes from the proxy, while the pool is given the restored local
// database to work with.
bool BuildDownloader::fillGeometryPool(const qz::qzCancelFlag& cancel, QString& message) {
  // The job's working folder is the store's folder, above "builds".
  of::ofGeometryPoolManager pool(LocalStoreFolders::Pool(mJob.mSettings.mWorkingFolder, mProjectId, mMirror));
  if (!pool.openFolder()) {
    message = text("cannot prepare the download of geometric files");
    return false;
  }
  if (cancel.isRaised()) {
    message = text(kCancelled);
    return false;
  }
  of::ofGeometricDbClient client(mRemote);
  std::vector<of::SourceModelBuildIdInfo> sourceModels;
  std::uint32_t highest = 0;
  if (!client.isValid() || !client.getSourceModelIdList(sourceModels, highest)) {
    message = text("geometric files infos could not be retrieved");
    return false;
  }
  const of::ofDMUInfo dmu(mRemote, of::ofDMUInfo::GDL_Distant, kServerVersion, mJob.mSource.mHost,
                          mJob.mSource.mHttpPort & 0xFFFFu, mJob.mSource.mPath, mProperties, std::string(),
                          std::string(), {}, {});
  ofLoader::GeometricDataRetrieverSettings settings;
  // The largest signed 64-bit value, in effect no limit on the disk cache; the memory cache is
  // held to 1024 * 1024 * 1024.
  settings.mMaxDiskCacheSize = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  settings.mMaxMemoryCacheSize = 1073741824u;
  ofLoader::GeometricDataRetrieverHttpImplementation retriever(mJob.mToken);
  // The retriever has to know the build and its source models before the pool asks it for files.
  retriever.onNewDMU(sourceModels, dmu, settings);
  if (cancel.isRaised()) {
    message = text(kCancelled);
    return false;
  }
  std::string error;
  if (!pool.retrieveBuildFilesFromDataRetriever(mJob.mPgPool, mLocalBuild, mBuildId, false, retriever, error,
                                                cancel.flag())) {
    // A cancel also makes the call fail, so the flag decides the text. Otherwise the pool's own
    // untranslated error follows in brackets.
    message = cancel.isRaised() ? text(kCancelled)
                                 : text("geometric files could not be retrieved") + " (" +
                                       QString::fromStdString(error) + ")";
    return false;
  }
  pool.closeFolder();
  mJob.mProgress.add(20);
  return true;
}

// Copies the project's metadata documents in two stages, a bulk replication and then a river that
// carries over what is still missing, and waits until the local index has caught up with the local
// store.
bool BuildDownloader::copyDocuments(const qz::qzCancelFlag& cancel, QString& message) {
  auto cancelled = [&] {
    if (!cancel.isRaised()) return false;
    message = text(kCancelled);
    return true;
  };
  if (!mJob.mHttpPool) {
    message = text("Failed to create docstore");
    return false;
  }
  // At least two threads, otherwise half of the ideal count: 8 gives 4, while 2 would give 1 and
  // is raised to 2. The river is declared before the helper that keeps a pointer to it, so it is
  // destroyed after it.
  kv::proxy::DocStoreRiver river(std::max(2, qz::qzSystemUtils::GetIdealThreadCount() / 2), 1000,
                                 mJob.mDebugDocumentRiver);
  kv::proxy::behavior::ProjectResourcesHelper resources(mJob.mProxyDb, *mJob.mHttpPool, mJob.mPgPool,
                                                        qz::couch::CouchConnectionParameters(),
                                                        mJob.mSettings.mElastic, &river, nullptr, nullptr,
                                                        nullptr, nullptr);
  if (!resources.checkOrCreateProjectResources(mProjectId, true, true, false, false)) {
    message = text("Failed to create docstore");
    return false;
  }
  if (cancelled()) return false;

  const std::string storeName = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(mProjectId);
  // The metadata store has the same name on both sides. These copies differ from their originals
  // only in the database name, and serve below as the keys under which the rivers are added,
  // looked up and removed.
  qz::pg::qzPostgreConnectionParameters remoteStore = mRemote;
  remoteStore.mDbName = storeName;
  qz::pg::qzPostgreConnectionParameters localStore = mJob.mLocalConnection;
  localStore.mDbName = storeName;
  if (!kv::server::ReplicateMissingDocFromDocStore(mJob.mPgPool, mJob.mPgPool, remoteStore, mJob.mLocalConnection,
                                                   mBuildId, mProjectId, *readOnly(cancel), false, 67108864u,
                                                   2000u)) {
    message = text(cancel.isRaised() ? kCancelled : "Fail to restore metadata");
    return false;
  }
  if (cancelled()) return false;

  // Writes into the local store; the descriptor computed from the remote store tells the adapter
  // which source the documents come from.
  std::unique_ptr<kv::proxy::DocStoreRiver::DstAdapter> adapter =
      std::make_unique<kv::proxy::DocStoreRiverPgAdapter>(
          localStore, kv::proxy::DocStoreRiver::ComputeRiverDescriptor(remoteStore), mJob.mPgPool, &documentType);
  if (!river.addRiver(remoteStore, adapter)) {
    message = text("Fail to create docstore river");
    return false;
  }
  mJob.mProgress.add(15);

  // From here on a failure still removes both rivers before it ends.
  LocalIndexWait::WaitForBuild(mJob, mBuildId, mProjectId, cancel, text(kCancelled), message);
  // The remote river goes first, so that it no longer feeds the local store when the highest
  // sequence number is read below as the target.
  river.removeRiver(remoteStore);

  // Null when the local store has no adapter or one of another kind. The pointer is used only
  // before the local river is removed.
  auto* index = dynamic_cast<kv::proxy::DocStoreRiverEsAdapter*>(river.getDstAdapter(localStore));
  if (!index) {
    message = text("download build, Failed to get pg sequence number");
  } else if (message.isEmpty()) {
    std::int64_t sequence = -1;
    if (!kv::proxy::DocStoreRiverPgAdapter::GetMaxDocumentSequence(sequence, localStore, mJob.mPgPool)) {
      message = text("download build, Failed to get pg sequence number");
    } else {
      // With 1200 as the store's highest sequence and the index at 1150, this sleeps in 100 ms
      // rounds until the index reports 1200. A sequence still at -1 skips the wait. There is no
      // time limit: only catching up or a cancel ends the loop.
      while (sequence >= 0 && index->getIndexInfoSequenceNumber() < sequence) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Leaves the loop instead of returning, so that the river is still removed; the message
        // set by cancelled() then makes the step fail.
        if (cancelled()) break;
      }
    }
  }
  river.removeRiver(localStore);
  if (!message.isEmpty()) return false;
  mJob.mProgress.add(10);
  return true;
}

// Makes the finished build visible. The status record is written only after all data is in place,
// because a later run that finds it skips the download.
bool BuildDownloader::publish(QString& message) {
  kv::deployment::ServersSwissKnife knife(&mJob.mPgPool);
  // The build's properties as its restored database holds them: the record
  // the hub lists the build from.
  std::string properties;
  if (!knife.publishBuild(mJob.mPgPool, mJob.mLocalConnection, mJob.mSettings.mElastic, mBuildId, mProjectId,
                          properties)) {
    message = text("cannot publish build");
    return false;
  }
  mJob.mProgress.add(2);
  if (!mJob.mProxyDb.createOrReplaceBuildStatus(mBuildId, mProjectId, std::string(), kv::proxy::BT_Downloaded)) {
    message = text("cannot replace build status");
    return false;
  }
  mJob.mProgress.add(2);
  // Updates the record created just above, adding the published state and the properties text that
  // publishBuild filled in.
  if (!mJob.mProxyDb.updateBuildStatus(mBuildId, kv::proxy::BS_Published, std::string(), &properties, nullptr,
                                       std::string())) {
    message = text("cannot update build status");
    return false;
  }
  mJob.mProgress.add(2);
  if (!mJob.mProxyDb.addCredential(mBuildId, mJob.mValue)) {
    message = text("cannot insert credentials");
    return false;
  }
  mJob.mProgress.add(1);
  return true;
}

} // namespace kv
