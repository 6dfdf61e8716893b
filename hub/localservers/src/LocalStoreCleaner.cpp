#include "LocalStoreCleaner.h"

#include "LocalStoreFolders.h"
#include "VerdanceJob.h"
#include "VerdanceProgress.h"

#include <DaemonRelayCore/ClearFileAndFolderThread.h>
#include <DaemonRelayCore/DocStoreCleaner.h>
#include <DaemonRelayCore/GeometryPoolCleaner.h>
#include <DaemonRelayCore/MaintenanceBehaviors.h>
#include <DaemonRelayCore/ProjectDbsStatus.h>
#include <DaemonRelayCore/ProjectResourcesHelper.h>
#include <DaemonRelayCore/ProxyDb.h>
#include <DaemonRelayCore/ProxyProjectDbInfo.h>
#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionPool.h>
#include <MigrationEngine/MigrationManager.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSystem/qzSystemUtils.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace kv {

namespace {

using kv::proxy::behavior::tBuildInfoMap;
using kv::proxy::behavior::tProjectDbsStatusMap;

/// Gives the borrowed connection back to the hub's pool.
struct PooledHttpConnection {
  qz::http::HttpConnectionPool& mPool;
  qz::http::HttpConnection* mConnection;
  ~PooledHttpConnection() { mPool.releaseHttpConnection(mConnection); }
};

/// Statuses a run of the manager may leave: what an interrupted operation
/// left behind becomes idle; a metadata synchronisation and a bad version
/// stay for the maintenance to see.
kv::proxy::ProjectStatus rewrittenProjectStatus(kv::proxy::ProjectStatus status) {
  const int code = static_cast<int>(status);
  if ((code >= 0 && code <= 5) || code == 7 || code == 13) return static_cast<kv::proxy::ProjectStatus>(2);
  return status;
}

/// Builds an interrupted or failed operation left in a transient or
/// repairable state go back to published, so that the status update
/// examines them again; the full form also takes the missing ones back.
kv::proxy::BuildStatus rewrittenBuildStatus(kv::proxy::BuildStatus status, bool full) {
  const int code = static_cast<int>(status);
  const bool transient = (code >= 0 && code <= 4) || (code >= 7 && code <= 10) || code == 13 || code == 15 ||
                         code == 17 || code == 26;
  const bool missing = code == 11 || code == 12 || code == 21;
  if (transient || (full && missing)) return kv::proxy::BS_Published;
  return status;
}

/// Every database of the cluster named like a build and without a record.
void dropUnregisteredDatabases(VerdanceJob& job) {
  std::set<std::string> databases;
  job.mProxyDb.getBuildDbNotRegistered(databases);
  for (const std::string& name : databases) {
    qz::pg::qzPostgreConnectionParameters parameters = job.mLocalConnection;
    parameters.mDbName = name;
    qz::pg::qzPostgreConnection::DropPgDb(parameters, &job.mPgPool);
  }
}

/// The full form's deletions in the background, waited for; a cancel stops
/// every worker and the wait goes on until they have.
void removeUnusedResources(VerdanceJob& job, const tProjectDbsStatusMap& projects, const tBuildInfoMap& builds,
                           const std::map<std::string, std::vector<std::string>>& buildsByProject) {
  const std::string& folder = job.mSettings.mWorkingFolder;
  auto remover = std::make_unique<kv::proxy::ClearFileAndFolderThread>();
  auto geometry =
      std::make_unique<kv::proxy::GeometryPoolCleaner>(LocalStoreFolders::SourceModels(folder + "/.."), job.mPgPool,
                                                       job.mLocalConnection);
  kv::proxy::behavior::CleanUnusedBuildFolder(*remover, folder, builds);

  const std::int64_t workers =
      std::max<std::int64_t>(1, static_cast<std::int64_t>((qz::qzSystemUtils::GetIdealThreadCount() - 2) * 0.8));
  auto documents = std::make_unique<kv::proxy::DocStoreCleaner>(job.mPgPool, job.mLocalConnection,
                                                                static_cast<std::uint64_t>(workers), false);
  for (const auto& [projectId, buildIds] : buildsByProject) documents->startDocStoreCleanup(projectId, buildIds);

  kv::proxy::behavior::CleanUnusedSourceModels(*geometry, *remover, job.mProxyDb, builds, projects);

  std::list<kv::proxy::tProxyProjectDbInfo> registered;
  job.mProxyDb.getProxyProjectDbInfoList(registered, "metadatastore", "metadataindex");
  std::set<std::string> orphans;
  for (const auto& entry : registered)
    if (projects.find(entry.mProjectId) == projects.end()) orphans.insert(entry.mProjectId);
  if (!orphans.empty() && job.mHttpPool) {
    kv::proxy::behavior::ProjectResourcesHelper helper(job.mProxyDb, *job.mHttpPool, job.mPgPool,
                                                       qz::couch::CouchConnectionParameters(),
                                                       job.mSettings.mElastic, nullptr, documents.get(), nullptr,
                                                       nullptr, nullptr);
    helper.removeProjectResources(orphans, false);
  }

  while (!documents->isAllCleanupOpDone() || !geometry->isAllCleanupDone() || !remover->isAllJobsDone()) {
    if (job.mCancel.isRaised()) {
      remover->cancelAllJobs();
      for (const auto& entry : projects) {
        documents->cancelDocStoreCleanup(entry.first);
        geometry->cancelCleanupOfGeometryPool(entry.first, kv::proxy::GeometryPoolCleaner::CT_ByProject);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  documents.reset();
  geometry.reset();
  remover.reset();
}

} // namespace

bool LocalStoreCleaner::Run(VerdanceJob& job, bool full) {
  job.mProgress.nextStep();
  job.mProxyDb.cleanExpiredBuilds();

  tProjectDbsStatusMap projects;
  tBuildInfoMap builds;
  if (!kv::proxy::behavior::RetrieveCleanupInformationFromBuildList(job.mProxyDb, nullptr, projects, builds, full))
    return false;
  std::vector<std::string> projectIds;
  for (const auto& entry : projects) projectIds.push_back(entry.first);
  job.mProgress.add(10);

  if (job.mHttpPool) {
    const qz::elasticsearch::ESConnectionParameters& elastic = job.mSettings.mElastic;
    PooledHttpConnection http{*job.mHttpPool, job.mHttpPool->getHttpConnection(elastic.getHost(), elastic.getPort())};
    qz::pg::qzPostgreConnectionPool versionsPool("VerdanceProxy");
    qz::pg::qzPostgreConnectionParameters server = job.mLocalConnection;
    kv::proxy::behavior::RetrieveProjectsVersions(*http.mConnection, elastic, versionsPool, server, projects);
  }

  for (auto& entry : projects) {
    entry.second.mIsCleanupAllowed = full;
    entry.second.mProjectStatus = rewrittenProjectStatus(entry.second.mProjectStatus);
  }
  std::map<std::string, std::vector<std::string>> buildsByProject;
  for (auto& entry : builds) {
    kv::proxy::ProxyDb::BuildStatusContainer& record = entry.second.first;
    buildsByProject[record.mProjectId].push_back(entry.first);
    record.mStatus = rewrittenBuildStatus(record.mStatus, full);
  }
  job.mProgress.add(10);

  if (full) dropUnregisteredDatabases(job);
  // What an installation killed before its own clean-up left: the temporary
  // package databases and the restore roles, whose passwords must not stay
  // (after the build databases, in which a role may own what it restored).
  kv::migration::MigrationManager::DropLeftoverParcelaDatabases(job.mLocalConnection, &job.mPgPool);
  if (full) removeUnusedResources(job, projects, builds, buildsByProject);

  job.mProgress.add(10);
  job.mProgress.add(20);
  kv::proxy::behavior::UpdateBuildStatus(job.mProxyDb, builds, projects, true, job.mSettings.mWorkingFolder);
  job.mProxyDb.removeDbWhoseProjectIsNotInList(projectIds);
  job.mProgress.add(20);
  job.mProgress.add(19);
  return true;
}

} // namespace kv
