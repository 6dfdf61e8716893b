#include <DaemonRelayCore/MaintenanceBehaviors.h>

#include "DaemonRelayCoreLog.h"

#include <DaemonRelayCore/ClearFileAndFolderThread.h>
#include <DaemonRelayCore/GeometryPoolCleaner.h>

#include <qzSystem/qzDirUtils.h>

#include <map>
#include <vector>

namespace kv::proxy::behavior {
namespace {

/// The sub-folders of `folder` by bare name, without recursion.
std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  qz::qzDirUtils::GlobFileAndFolderUtf8(folder, &names, nullptr, nullptr, 4);
  return names;
}

struct SourceModelPool {
  std::string mProjectId;
  GeometryPoolCleaner::tBuildList mBuilds;
  bool mHasAnotherVersion = false;
  bool mIsCleanable = false;
};

} // namespace

void CleanUnusedBuildFolder(ClearFileAndFolderThread& remover, const std::string& buildsFolder,
                            const tBuildInfoMap& builds) {
  for (const std::string& name : SubFolders(buildsFolder)) {
    if (builds.count(name) != 0 || name == "Cache") continue;
    const std::string path = buildsFolder + "/" + name;
    if (!remover.removeResource(path, true)) impl::Warning() << "Cleanup => fail to remove build folder " << path;
  }
}

void CleanUnusedSourceModels(GeometryPoolCleaner& cleaner, ClearFileAndFolderThread& remover, ProxyDb& database,
                             const tBuildInfoMap& builds, const tProjectDbsStatusMap& projects) {
  std::map<std::string, SourceModelPool> pools;
  for (const auto& [buildId, entry] : builds) {
    const ProxyDb::BuildStatusContainer& row = entry.first;
    const of::ofBuildProperties& properties = entry.second;
    if (IsUnRecoverableError(row.mStatus)) continue;
    if (properties.getAllProperties().empty()) {
      impl::Warning() << "Could not run source model pool cleanup, build info of " << buildId << " are empty";
      return;
    }
    const std::string projectId = properties.getProjectId();
    const std::string poolName = projectId + "-" + properties.getSourceModelMirrorVersion();
    SourceModelPool& pool = pools[poolName];
    pool.mProjectId = projectId;
    if (properties.getBuildVersion() != kExpectedBuildVersion) {
      pool.mHasAnotherVersion = true;
      cleaner.cancelCleanupOfGeometryPool(poolName, GeometryPoolCleaner::CT_ByPool);
    }
    pool.mBuilds.emplace_back(row.mBuildId, row.mHasWebData);
    const auto project = projects.find(projectId);
    if (project != projects.end() && project->second.mIsCleanupAllowed) pool.mIsCleanable = true;
  }

  const std::string& baseFolder = cleaner.getBaseFolder();
  for (const std::string& name : SubFolders(baseFolder)) {
    const auto pool = pools.find(name);
    if (pool != pools.end()) {
      if (!pool->second.mHasAnotherVersion && pool->second.mIsCleanable)
        cleaner.startCleanupOfGeometryPool(pool->second.mProjectId, name, pool->second.mBuilds);
      pools.erase(pool);
      continue;
    }
    cleaner.cancelCleanupOfGeometryPool(name, GeometryPoolCleaner::CT_ByPool);
    const std::string path = baseFolder + "/" + name;
    if (!remover.removeResource(path, true)) impl::Warning() << "Cleanup => fail to remove source model pool " << path;
  }

  // What is left is used by builds but has no folder.
  for (const auto& [poolName, pool] : pools) {
    for (const auto& [buildId, hasWebData] : pool.mBuilds) {
      const auto build = builds.find(buildId);
      if (build != builds.end() && build->second.second.getBuildVersion() == kExpectedBuildVersion)
        database.updateBuildStatus(buildId, BS_FileMissing, "source model pool is missing", std::string());
    }
  }
}

} // namespace kv::proxy::behavior
