// The build registry of the proxy administration database.

#include <DaemonRelayCore/ProxyDb.h>

#include "DaemonRelayCoreLog.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzSystemUtils.h>

#include <algorithm>
#include <limits>

namespace kv::proxy {

using qz::pg::qzPostgreSynchronousBinaryQuery;

const char* ProxyDb::BuildStatusToString(BuildStatus status) {
  switch (status) {
  case BS_Unknown: return "Unknown";
  case BS_Replicating: return "Replicating";
  case BS_Restoring: return "Restoring";
  case BS_SynchronizingMetadata: return "Synchronizing metadata";
  case BS_Publishing: return "Publishing";
  case BS_Published: return "Published";
  case BS_ReplicatingError: return "Replicating error";
  case BS_RestoringError: return "Restoring error";
  case BS_SynchronizingMetadataError: return "Synchronizing metadata error";
  case BS_PublishingError: return "Publishing error";
  case BS_UnknownError: return "UnknownError";
  case BS_DbNotListed: return "Db not listed";
  case BS_DbMissing: return "Db missing";
  case BS_BadBuildPgDbVersion: return "Bad build pg db version";
  case BS_BadProjectEsIndexVersion: return "Bad project es index version";
  case BS_MissingProjectEsIndex: return "Missing project es index";
  case BS_FileMissing: return "File Missing";
  case BS_DocStoreMissing: return "Pg docstore is missing";
  case BS_BadDocStoreVersion: return "Bad Pg doc store version";
  case BS_EsIndexMissingOrBroken: return "Es index is missing or broken";
  case BS_ReSynchronizingMetadata: return "ReSynchronizing metadata";
  case BS_RePublishing: return "RePublishing";
  case BS_ReSynchronizingMetadataError: return "ReSynchronizing metadata error";
  case BS_InvalidBuildVersion: return "Invalid build version";
  }
  return "BuildStatus unexpected value";
}

bool ProxyDb::createOrReplaceBuildStatus(const std::string& buildId, const std::string& projectId,
                                         const std::string& sourceDescriptor, BuildType type) {
  if (!mConnection) return false;
  const bool verdance = mProxyRole == PR_Verdance;
  std::string sql = "INSERT INTO \"ProxyAdministration\".\"Builds\" (dbnameorbuildid,projectid,sourcedescriptor";
  if (verdance) sql += ",verdtype";
  sql += ") VALUES ($1,$2,$3";
  if (verdance) sql += ",$4";
  sql += ") ON CONFLICT (dbnameorbuildid) DO UPDATE SET dbnameorbuildid=$1,projectid=$2,sourcedescriptor=$3";
  if (verdance) sql += ",verdtype = $4";
  std::vector<qz::pg::PgType> types = {qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_TEXT};
  if (verdance) types.push_back(qz::pg::PG_INT4);
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement(sql, types, false);
  query.setParameterValueAsText(1, buildId);
  query.setParameterValueAsText(2, projectId);
  query.setParameterValueAsText(3, sourceDescriptor);
  if (verdance) query.setParameterValueAsInt32(4, type);
  if (!query.exec()) return false;
  onModification();
  return true;
}

bool ProxyDb::hasBuildStatus(const std::string& buildId, BuildType& type) const {
  if (!mConnection) return false;
  const bool verdance = mProxyRole == PR_Verdance;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  const std::string sql = std::string(verdance ? "SELECT status,verdtype" : "SELECT status") +
                          " FROM \"ProxyAdministration\".\"Builds\" WHERE dbnameorbuildid=" +
                          qz::pg::ToQuottedAndEscapedString(buildId);
  if (!query.execSynchronous(sql) || query.getResult().getRowCount() < 1) return false;
  type = verdance ? static_cast<BuildType>(query.getResult().getValueAsInt32(0, 1)) : BT_Unknown;
  return true;
}

bool ProxyDb::setBuildType(const std::string& buildId, unsigned int type) {
  if (!mConnection || mProxyRole != PR_Verdance) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement("UPDATE \"ProxyAdministration\".\"Builds\" SET verdtype=$1 WHERE dbnameorbuildid=$2",
                     {qz::pg::PG_INT4, qz::pg::PG_TEXT}, false);
  query.setParameterValueAsInt32(1, static_cast<std::int32_t>(type));
  query.setParameterValueAsText(2, buildId);
  if (!query.exec()) {
    impl::Critical() << "Failed to update build type " << query.getLastErrorMsg();
    return false;
  }
  return true;
}

bool ProxyDb::updateBuildStatus(const std::string& buildId, BuildStatus status,
                                const std::string& errorLog, const std::string& info) {
  return updateBuildStatus(buildId, status, errorLog, nullptr, nullptr, info);
}

bool ProxyDb::updateBuildStatus(const std::string& buildId, BuildStatus status,
                                const std::string& errorLog, const std::string* buildProperties,
                                const bool* hasWebData, const std::string& info) {
  if (!mConnection) return false;
  std::string sql = "UPDATE \"ProxyAdministration\".\"Builds\" AS new SET errorlog=$2, status=$3, statusinfo=$4";
  std::vector<qz::pg::PgType> types = {qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_INT4,
                                       qz::pg::PG_TEXT};
  if (buildProperties) {
    sql += ",buildproperties=$5::json";
    types.push_back(qz::pg::PG_TEXT);
  }
  if (hasWebData) {
    sql += buildProperties ? ", haswebdata=$6" : ", haswebdata=$5";
    types.push_back(qz::pg::PG_BOOL);
  }
  sql += ", statustimestamp = now() ";
  sql += " FROM (SELECT status FROM \"ProxyAdministration\".\"Builds\" WHERE dbnameorbuildid = $1) AS old ";
  sql += " WHERE dbnameorbuildid = $1 ";
  sql += " RETURNING old.status!=new.status AND new.status IS NOT NULL;";
  std::string statusInfo = BuildStatusToString(status);
  if (!info.empty()) statusInfo += " (" + info + ")";
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement(sql, types, false);
  query.setParameterValueAsText(1, buildId);
  query.setParameterValueAsText(2, errorLog);
  query.setParameterValueAsInt32(3, status);
  query.setParameterValueAsText(4, statusInfo);
  int next = 5;
  if (buildProperties) query.setParameterValueAsText(next++, *buildProperties);
  if (hasWebData) query.setParameterValueAsBoolean(next, *hasWebData);
  if (!query.exec()) return false;
  if (query.getResult().getRowCount() == 1 && query.getResult().getValueAsBool(0, 0))
    onModification();
  return true;
}

bool ProxyDb::updateBuildsStatusOfProject(const std::string& projectId, BuildStatus status,
                                          BuildStatus onlyFrom, const std::string& errorLog) {
  if (!mConnection) return false;
  std::string sql = "UPDATE \"ProxyAdministration\".\"Builds\" SET errorlog=$2, status=$3, statusinfo=$4, "
                    "statustimestamp = now()  WHERE projectid=$1";
  std::vector<qz::pg::PgType> types = {qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_INT4,
                                       qz::pg::PG_TEXT};
  if (onlyFrom != BS_Unknown) {
    sql += " AND status=$5";
    types.push_back(qz::pg::PG_INT4);
  }
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement(sql, types, false);
  query.setParameterValueAsText(1, projectId);
  query.setParameterValueAsText(2, errorLog);
  query.setParameterValueAsInt32(3, status);
  query.setParameterValueAsText(4, BuildStatusToString(status));
  if (onlyFrom != BS_Unknown) query.setParameterValueAsInt32(5, onlyFrom);
  if (!query.exec()) return false;
  onModification();
  return true;
}

bool ProxyDb::replaceBuildStatus(BuildStatus from, BuildStatus to) {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  if (!query.execSynchronous("UPDATE \"ProxyAdministration\".\"Builds\" SET status=" +
                             std::to_string(static_cast<std::int32_t>(to)) + ", statusinfo=" +
                             qz::pg::ToQuottedAndEscapedString(BuildStatusToString(from)) +
                             " WHERE status=" + std::to_string(static_cast<std::int32_t>(from)) + ";"))
    return false;
  onModification();
  return true;
}

bool ProxyDb::dropBuildStatus(const std::string& buildId) {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  if (!query.execSynchronous("DELETE FROM \"ProxyAdministration\".\"Builds\" WHERE dbnameorbuildid=" +
                             qz::pg::ToQuottedAndEscapedString(buildId) + ";"))
    return false;
  onModification();
  return true;
}

bool ProxyDb::getBuildStatus(std::vector<BuildStatusContainer>& builds, bool withDetails,
                             const std::string& projectId, BuildStatus status,
                             const std::string& buildId) const {
  builds.clear();
  if (!mConnection) return false;
  const bool verdance = mProxyRole == PR_Verdance;
  std::string sql = "SELECT COALESCE(dbnameorbuildid,datname) AS buildid,datname, projectid, "
                    "sourcedescriptor, status, statustimestamp::text, packstatus ";
  if (withDetails) sql += ", buildproperties, errorlog";
  sql += verdance ? ", verdtype, exptime" : ", haswebdata";
  sql += " FROM \"ProxyAdministration\".\"Builds\" AS builds FULL JOIN ";
  sql += "(pg_database JOIN pg_shdescription ON objoid=pg_database.oid) AS dbs ON(datname=dbnameorbuildid)";
  if (verdance)
    sql += " LEFT OUTER JOIN \"ProxyAdministration\".\"BuildCredentials\" USING (dbnameorbuildid)";
  sql += " WHERE (datname LIKE '{%}' OR dbnameorbuildid IS NOT NULL) ";
  if (!projectId.empty())
    sql += " AND projectid = " + qz::pg::ToQuottedAndEscapedString(projectId) + " ";
  if (!buildId.empty())
    sql += " AND dbnameorbuildid = " + qz::pg::ToQuottedAndEscapedString(buildId) + " ";
  if (status != BS_Unknown) sql += " AND status=" + std::to_string(static_cast<std::int32_t>(status));
  qzPostgreSynchronousBinaryQuery query(mConnection);
  if (!query.execSynchronous(sql)) return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  const int rows = std::max(result.getRowCount(), 0);
  builds.reserve(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    BuildStatusContainer& build = builds.emplace_back();
    build.mBuildId = result.getValueAsText(row, 0);
    if (result.isValueNull(row, 4)) {
      build.mStatus = BS_DbNotListed;
      continue;
    }
    build.mProjectId = result.getValueAsText(row, 2);
    build.mSourceDescriptor = result.getValueAsText(row, 3);
    build.mStatus = static_cast<BuildStatus>(result.getValueAsInt32(row, 4));
    build.mStatusTimestamp = result.getValueAsText(row, 5);
    build.mPackStatus = static_cast<BuildPackStatus>(result.getValueAsInt32(row, 6));
    int column = 7;
    if (withDetails) {
      build.mBuildProperties = result.getValueAsText(row, 7);
      build.mErrorLog = result.getValueAsText(row, 8);
      column = 9;
    }
    if (verdance) {
      build.mBuildType = static_cast<BuildType>(result.getValueAsInt32(row, column));
      build.mCredentialExpiration = result.getValueAsInt64(row, column + 1);
    } else {
      build.mHasWebData = result.getValueAsBool(row, column);
    }
    if (build.mStatus == BS_Published && result.isValueNull(row, 1)) {
      build.mStatus = BS_DbMissing;
      build.mStatusTimestamp.clear();
    }
  }
  std::sort(builds.begin(), builds.end());
  return true;
}

bool ProxyDb::getBuildDbNotRegistered(std::set<std::string>& databases) const {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  if (!query.execSynchronous("SELECT datname FROM pg_database LEFT JOIN \"ProxyAdministration\".\"Builds\" "
                             "ON(datname = dbnameorbuildid) WHERE datname LIKE '{%-%-%-%-%}' AND "
                             "dbnameorbuildid IS NULL"))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  for (int row = 0; row < result.getRowCount(); ++row)
    databases.insert(result.getValueAsText(row, 0));
  return true;
}

bool ProxyDb::unpublishBuildsWithInvalidVersion() {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  if (!query.execSynchronous("UPDATE \"ProxyAdministration\".\"Builds\" SET status=30, statusinfo='Invalid "
                             "build version' WHERE status=5 AND "
                             "COALESCE(buildproperties->>'buildversion','') != '8.0';"))
    return false;
  onModification();
  return true;
}

bool ProxyDb::cleanExpiredBuilds() {
  if (mProxyRole != PR_Verdance) return true;
  if (!mConnection) return false;
  const std::int64_t now = qz::qzSystemUtils::GetSecElapsedSinceEpoch() * 1000;
  const auto fail = [](const qzPostgreSynchronousBinaryQuery& query) {
    impl::Critical() << "Failed to clean Expired Builds " << query.getLastErrorMsg();
    return false;
  };
  {
    qzPostgreSynchronousBinaryQuery query(mConnection);
    query.setStatement("DELETE FROM \"ProxyAdministration\".\"BuildCredentials\" WHERE exptime < $1",
                       {qz::pg::PG_INT8}, false);
    query.setParameterValueAsInt64(1, now);
    if (!query.exec()) return fail(query);
  }
  {
    qzPostgreSynchronousBinaryQuery query(mConnection);
    query.setStatement(
        "DELETE FROM \"ProxyAdministration\".\"Builds\" WHERE dbnameorbuildid IN (SELECT dbnameorbuildid "
        "FROM \"ProxyAdministration\".\"Builds\" LEFT OUTER JOIN \"ProxyAdministration\".\"BuildCredentials\" "
        "USING (dbnameorbuildid) WHERE verdtype = $1 AND exptime IS NULL)",
        {qz::pg::PG_INT4}, false);
    query.setParameterValueAsInt32(1, BT_Downloaded);
    if (!query.exec()) return fail(query);
  }
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement(
      "UPDATE \"ProxyAdministration\".\"Builds\" SET verdtype = $1 WHERE dbnameorbuildid IN (SELECT "
      "dbnameorbuildid FROM \"ProxyAdministration\".\"Builds\" LEFT OUTER JOIN "
      "\"ProxyAdministration\".\"BuildCredentials\" USING (dbnameorbuildid) WHERE verdtype = $2 AND "
      "exptime IS NULL)",
      {qz::pg::PG_INT4, qz::pg::PG_INT4}, false);
  query.setParameterValueAsInt32(1, BT_Parcela);
  query.setParameterValueAsInt32(2, BT_ParcelaDownloaded);
  if (!query.exec()) return fail(query);
  return true;
}

bool ProxyDb::updateBuildSourceDescriptor(const std::string& buildId,
                                          const std::string& sourceDescriptor) {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement("UPDATE \"ProxyAdministration\".\"Builds\" SET sourcedescriptor=$2  WHERE dbnameorbuildid=$1;",
                     {qz::pg::PG_TEXT, qz::pg::PG_TEXT}, false);
  query.setParameterValueAsText(1, buildId);
  query.setParameterValueAsText(2, sourceDescriptor);
  return query.exec();
}

namespace {

// One statement over (build id text, expiry int8); the hook runs on success.
bool RunCredentialStatement(qz::pg::qzPostgreConnection* connection, const char* sql,
                            const std::string& buildId, const std::uint64_t* expirationMs) {
  qzPostgreSynchronousBinaryQuery query(connection);
  std::vector<qz::pg::PgType> types = {qz::pg::PG_TEXT};
  if (expirationMs) types.push_back(qz::pg::PG_INT8);
  query.setStatement(sql, types, false);
  query.setParameterValueAsText(1, buildId);
  // The column is signed: an expiry beyond it is held as the farthest one,
  // not wrapped into the past, where the next clean would delete the build.
  if (expirationMs)
    query.setParameterValueAsInt64(
        2, static_cast<std::int64_t>(std::min<std::uint64_t>(
               *expirationMs, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))));
  return query.exec();
}

} // namespace

bool ProxyDb::addCredential(const std::string& buildId, std::uint64_t expirationMs) {
  if (!mConnection ||
      !RunCredentialStatement(mConnection, "SELECT \"ProxyAdministration\".add_credentials($1,$2);",
                              buildId, &expirationMs))
    return false;
  onModification();
  return true;
}

bool ProxyDb::updateCredential(const std::string& buildId, std::uint64_t expirationMs) {
  if (!mConnection ||
      !RunCredentialStatement(mConnection,
                              "UPDATE \"ProxyAdministration\".\"BuildCredentials\" SET exptime=$2 WHERE "
                              "dbnameorbuildid=$1;",
                              buildId, &expirationMs))
    return false;
  onModification();
  return true;
}

bool ProxyDb::removeCredential(const std::string& buildId) {
  if (!mConnection ||
      !RunCredentialStatement(mConnection,
                              "DELETE FROM \"ProxyAdministration\".\"BuildCredentials\" WHERE dbnameorbuildid=$1;",
                              buildId, nullptr))
    return false;
  onModification();
  return true;
}

} // namespace kv::proxy
