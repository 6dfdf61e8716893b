#include <DaemonRelayCore/MaintenanceBehaviors.h>

#include "BuildVersionRule.h"
#include "DaemonRelayCoreLog.h"

#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ProxyUtilities.h>

#include <HttpKit/EsConnectionParameters.h>
#include <JsonKit/Json2Variant.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzDirUtils.h>

#include <vector>

namespace kv::proxy {

std::string impl::BuildVersionFromDbComment(const std::string& comment, const std::string& propertiesVersion) {
  qz::qzVariant::qzVariantMapImpl map;
  if (comment.empty() || !qz::json::Json2Variant::Convert(comment.data(), comment.size(), map))
    return propertiesVersion;
  const auto found = map.find("buildversion");
  if (found == map.end()) return std::string();
  return found->second.getType() == qz::qzVariant::STRING ? found->second.getString() : found->second.toString();
}

namespace behavior {

bool RetrieveCleanupInformationFromBuildList(ProxyDb& database, qz::pg::qzPostgreConnectionPool* pool,
                                             tProjectDbsStatusMap& projects, tBuildInfoMap& builds,
                                             bool dropUnlistedDatabases) {
  std::vector<ProxyDb::BuildStatusContainer> rows;
  if (!database.getBuildStatus(rows, true, std::string(), BS_Unknown, std::string())) {
    impl::Warning() << "Fail to retrieve build status list";
    return false;
  }
  for (ProxyDb::BuildStatusContainer& row : rows) {
    switch (row.mStatus) {
    case BS_DbNotListed:
      if (dropUnlistedDatabases) {
        qz::pg::qzPostgreConnectionParameters parameters(database.getConnectionParameters());
        parameters.mDbName = row.mBuildId;
        if (qz::pg::qzPostgreConnection::DropPgDb(parameters, pool))
          impl::Info() << "Cleanup => remove database " << row.mBuildId;
        else
          impl::Warning() << "Cleanup => fail to remove database " << row.mBuildId;
      }
      break;
    case BS_RestoringError:
    case BS_PublishingError:
    case BS_DbMissing:
      break;
    default: {
      const std::string buildId = row.mBuildId;
      const std::string projectId = row.mProjectId;
      if (builds.count(buildId) == 0) {
        of::ofBuildProperties properties;
        if (!row.extractBuildProperties(properties)) properties = of::ofBuildProperties();
        builds.emplace(buildId, std::make_pair(std::move(row), std::move(properties)));
      }
      projects.emplace(projectId, ProjectDbsStatus());
      break;
    }
    }
  }
  return true;
}

void RetrieveProjectVersions(qz::http::HttpConnection& connection, const qz::elasticsearch::ESConnectionParameters& es,
                             qz::pg::qzPostgreConnectionPool& pool,
                             const qz::pg::qzPostgreConnectionParameters& pgParameters, const std::string& projectId,
                             ProjectDbsStatus& status) {
  qz::pg::qzPostgreConnectionParameters store(pgParameters);
  store.mDbName = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(projectId);
  status.mHasDocStoreDb = false;
  status.mIsDocStoreVersionOk = false;
  {
    qz::pg::qzPostgreConnectionLocker locker(pool, store, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (locker.isConnectionValid()) {
      status.mHasDocStoreDb = true;
      qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
      if (query.execSynchronous("SELECT major, minor FROM \"DocStore\".\"Version\"") &&
          query.getResult().getRowCount() == 1)
        status.mIsDocStoreVersionOk = query.getResult().getValueAsInt32(0, 0) == kExpectedDocStoreMajor &&
                                      query.getResult().getValueAsInt32(0, 1) == kExpectedDocStoreMinor;
    }
  }
  qz::qzVariant::qzVariantMapImpl mapping;
  const bool read = HttpGetJsonToVariantMap(connection, es.toUrl(projectId, "_mapping", {}), mapping);
  if (!read || mapping.size() != 1 || mapping.begin()->second.getType() != qz::qzVariant::MAP) {
    status.mHasEsIndex = false;
    status.mIsEsIndexVersionOk = false;
    return;
  }
  status.mHasEsIndex = true;
  const qz::qzVariant version = mapping.begin()->second.getMap().getValuePath(
      "mappings/_doc/_meta/applicationversion", qz::qzVariant(std::string()), '/');
  status.mIsEsIndexVersionOk = version.toString() == kExpectedBuildVersion;
}

void RetrieveProjectsVersions(qz::http::HttpConnection& connection, const qz::elasticsearch::ESConnectionParameters& es,
                              qz::pg::qzPostgreConnectionPool& pool,
                              const qz::pg::qzPostgreConnectionParameters& pgParameters,
                              tProjectDbsStatusMap& projects) {
  for (auto& [projectId, status] : projects) RetrieveProjectVersions(connection, es, pool, pgParameters, projectId, status);
}

void UpdateBuildStatus(ProxyDb& database, const tBuildInfoMap& builds, const tProjectDbsStatusMap& projects,
                       bool recheckVersionErrors, const std::string& buildsFolder) {
  for (const auto& [buildId, entry] : builds) {
    const ProxyDb::BuildStatusContainer& row = entry.first;
    const of::ofBuildProperties& properties = entry.second;
    const bool versionError = row.mStatus == BS_BadBuildPgDbVersion || row.mStatus == BS_BadProjectEsIndexVersion ||
                              row.mStatus == BS_MissingProjectEsIndex;
    if (row.mStatus != BS_Published && !(recheckVersionErrors && versionError)) continue;
    const auto project = projects.find(row.mProjectId);
    if (project == projects.end()) {
      database.updateBuildStatus(row.mBuildId, BS_UnknownError, "Cleanup error", std::string());
      continue;
    }
    const ProjectDbsStatus& probes = project->second;
    BuildStatus status = BS_Published;
    std::string error;
    const std::string propertiesVersion = properties.getBuildVersion();
    std::string comment;
    if (!qz::qzDirUtils::FileExistsUtf8(buildsFolder + "/" + row.mBuildId)) {
      status = BS_FileMissing;
      error = "Build folder is missing";
    } else if (propertiesVersion != kExpectedBuildVersion && !database.getDbComment(row.mBuildId, comment)) {
      status = BS_DbMissing;
      error = "Fail to retrieve db comment";
    } else if (propertiesVersion != kExpectedBuildVersion &&
               impl::BuildVersionFromDbComment(comment, propertiesVersion) != kExpectedBuildVersion) {
      status = BS_BadBuildPgDbVersion;
      error = std::string("Expected build version is ") + kExpectedBuildVersion;
    } else if (!probes.mHasDocStoreDb) {
      status = BS_DocStoreMissing;
    } else if (!probes.mIsDocStoreVersionOk) {
      status = BS_BadDocStoreVersion;
    } else if (!probes.mHasEsIndex) {
      status = BS_MissingProjectEsIndex;
    } else if (!probes.mIsEsIndexVersionOk) {
      status = BS_BadProjectEsIndexVersion;
    }
    database.updateBuildStatus(row.mBuildId, status, error, nullptr, nullptr, std::string());
  }
}

bool IsUnRecoverableError(BuildStatus status) {
  switch (status) {
  case BS_ReplicatingError:
  case BS_RestoringError:
  case BS_SynchronizingMetadataError:
  case BS_PublishingError:
  case BS_UnknownError:
  case BS_FileMissing: return true;
  default: return false;
  }
}

} // namespace behavior
} // namespace kv::proxy
