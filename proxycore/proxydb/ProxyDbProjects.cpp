// Generation projects, project databases, the event queue and the asset
// database design upgrade of the proxy administration database.

#include <DaemonRelayCore/ProxyDb.h>

#include "DaemonRelayCoreLog.h"

#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kv::proxy {

using qz::pg::qzPostgreSynchronousBinaryQuery;

namespace {

struct ProjectStatusName {
  ProjectStatus mStatus;
  const char* mName;
};
constexpr ProjectStatusName kProjectStatusNames[] = {
    {PS_Unknown, "unknown"},         {PS_ConnectorError, "connectorerror"},
    {PS_Idle, "idle"},               {PS_LockUpdating, "lockupdating"},
    {PS_LockPacking, "lockpacking"}, {PS_LockBuilding, "lockbuilding"},
    {PS_MissingPgDb, "missingpgdb"}, {PS_LockSyncMetadata, "locksyncmetadata"},
    {PS_LockCleaning, "lockcleaning"}, {PS_BadVersion, "badversion"},
};

// The statuses from which `requested` may be entered; false for a status
// that no transition handles.
bool AllowedSources(ProjectStatus requested, std::vector<std::int32_t>& allowed) {
  switch (requested) {
  case PS_ConnectorError: allowed = {PS_LockUpdating}; return true;
  case PS_Idle:
    allowed = {PS_LockUpdating, PS_LockPacking, PS_LockBuilding, PS_LockSyncMetadata, PS_LockCleaning};
    return true;
  case PS_LockUpdating: allowed = {PS_Idle, PS_ConnectorError}; return true;
  case PS_LockPacking:
  case PS_LockBuilding:
  case PS_LockCleaning:
  case PS_BadVersion: allowed = {PS_Idle}; return true;
  case PS_LockSyncMetadata: allowed = {PS_Idle, PS_LockBuilding}; return true;
  case PS_Unknown:
  case PS_MissingPgDb: allowed.clear(); return true;
  }
  return false;
}

// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content, bool& opened) {
  content.clear();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  opened = file != nullptr;
  if (!file) return false;
  char chunk[65536];
  for (;;) {
    const std::size_t read = std::fread(chunk, 1, sizeof chunk, file.get());
    content.append(chunk, read);
    if (read < sizeof chunk) return std::ferror(file.get()) == 0;
  }
}

} // namespace

const char* ProxyDb::ProjectStatusToString(ProjectStatus status) {
  for (const ProjectStatusName& entry : kProjectStatusNames)
    if (entry.mStatus == status) return entry.mName;
  return "";
}

ProjectStatus ProxyDb::ProjectStatusFromString(const std::string& text) {
  if (text == "errorfeeding") return PS_ConnectorError;
  for (const ProjectStatusName& entry : kProjectStatusNames)
    if (text == entry.mName) return entry.mStatus;
  return PS_Unknown;
}

bool ProxyDb::SetProjectStatus(qz::pg::qzPostgreConnection& connection, const std::string& projectId,
                               ProjectStatus status, std::string& errorText) {
  if (!connection.isOpen()) {
    errorText = "Connection is not open";
    return false;
  }
  std::vector<std::int32_t> allowed;
  if (!AllowedSources(status, allowed)) {
    errorText = std::string("unhandled project status '") + ProjectStatusToString(status) + "'";
    return false;
  }
  qzPostgreSynchronousBinaryQuery query(connection);
  query.setStatement("UPDATE \"GenerationAdministration\".\"Projects\" SET statuschangetimestamp = "
                     "now()::TIMESTAMPTZ(0), projectstatus = CASE projectstatus = ANY($2) WHEN TRUE THEN "
                     "$1 ELSE projectstatus END\tWHERE projectid = $3 RETURNING projectstatus",
                     {qz::pg::PG_INT4, qz::pg::PG_INT4_ARRAY, qz::pg::PG_TEXT}, false);
  query.setParameterValueAsInt32(1, status);
  query.setParameterValueAsInt32Array(2, allowed);
  query.setParameterValueAsText(3, projectId);
  if (!query.exec()) {
    errorText = "Fail to exec query " + query.getLastErrorMsg();
    return false;
  }
  if (query.getResult().getRowCount() == 1) {
    const auto current = static_cast<ProjectStatus>(query.getResult().getValueAsInt32(0, 0));
    if (current == status) return true;
    errorText = std::string("Fail to set status to ") + ProjectStatusToString(status) +
                ", current status is " + ProjectStatusToString(current);
    return false;
  }
  errorText = "Fail to update, project is missing";
  return false;
}

bool ProxyDb::setProjectStatus(const std::string& projectId, ProjectStatus status,
                               std::string& errorText) {
  if (mProxyRole != PR_Generator) return false;
  if (!mConnection) {
    errorText = "Connection is not open";
    return false;
  }
  if (!SetProjectStatus(*mConnection, projectId, status, errorText)) return false;
  onModification();
  return true;
}

bool ProxyDb::setProjectStatus(const std::string& projectId, ProjectStatus status) {
  std::string errorText;
  if (setProjectStatus(projectId, status, errorText)) return true;
  impl::Critical() << "Fail to set projectstatus of '" << projectId << "' to '"
                   << ProjectStatusToString(status) << "' " << errorText;
  return false;
}

ProjectStatus ProxyDb::getProjectStatus(const std::string& projectId,
                                        std::string* statusTimestamp) const {
  if (statusTimestamp) statusTimestamp->clear();
  if (!mConnection || !mConnection->isOpen() || mProxyRole != PR_Generator) return PS_Unknown;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement("SELECT projectstatus, statuschangetimestamp FROM \"GenerationAdministration\".\"Projects\" "
                     "WHERE projectid = $1",
                     {qz::pg::PG_TEXT}, false);
  query.setParameterValueAsText(1, projectId);
  if (!query.exec()) {
    impl::Critical() << "Fail to exec query " << query.getLastErrorMsg();
    return PS_Unknown;
  }
  if (query.getResult().getRowCount() != 1) return PS_Unknown;
  if (statusTimestamp) *statusTimestamp = query.getResult().getValueAsText(0, 1);
  return static_cast<ProjectStatus>(query.getResult().getValueAsInt32(0, 0));
}

namespace {

// A statement over (project id, db type[, available]).
void BindProjectDb(qzPostgreSynchronousBinaryQuery& query, const char* sql,
                   const std::string& projectId, const std::string& dbType, const bool* available) {
  std::vector<qz::pg::PgType> types = {qz::pg::PG_TEXT, qz::pg::PG_TEXT};
  if (available) types.push_back(qz::pg::PG_BOOL);
  query.setStatement(sql, types, false);
  query.setParameterValueAsText(1, projectId);
  query.setParameterValueAsText(2, dbType);
  if (available) query.setParameterValueAsBoolean(3, *available);
}

} // namespace

bool ProxyDb::registerProjectDbInfo(const std::string& projectId, const std::string& dbType,
                                    bool available) {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  BindProjectDb(query,
                "INSERT INTO \"ProxyAdministration\".\"ProjectDbsInfo\" (projectid,dbtype,isdbavailable) "
                "VALUES ($1,$2,$3)",
                projectId, dbType, &available);
  if (!query.exec()) {
    impl::Critical() << "Fail to register project db info " << query.getLastErrorMsg();
    return false;
  }
  onModification();
  return true;
}

bool ProxyDb::unregisterProjectDbInfo(const std::string& projectId, const std::string& dbType) {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  BindProjectDb(query,
                "DELETE FROM \"ProxyAdministration\".\"ProjectDbsInfo\" WHERE projectid=$1 AND dbtype=$2",
                projectId, dbType, nullptr);
  if (!query.exec()) {
    impl::Critical() << "Fail to unregister couchdb " << query.getLastErrorMsg();
    return false;
  }
  onModification();
  return true;
}

bool ProxyDb::updateProjectDbInfo(const std::string& projectId, const std::string& dbType,
                                  bool available) {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  BindProjectDb(query,
                "UPDATE \"ProxyAdministration\".\"ProjectDbsInfo\" SET isdbavailable=$3 WHERE projectid=$1 "
                "AND dbtype=$2 AND isdbavailable != $3",
                projectId, dbType, &available);
  if (!query.exec()) {
    impl::Critical() << "Fail to update couchdb " << query.getLastErrorMsg();
    return false;
  }
  std::uint64_t updated = 0;
  if (query.getResult().getUpdatedRowCount(updated) && updated > 0) onModification();
  return true;
}

bool ProxyDb::isProjectDbInfoRegistered(const std::string& projectId, const std::string& dbType) {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  BindProjectDb(query,
                "SELECT projectid FROM \"ProxyAdministration\".\"ProjectDbsInfo\" WHERE projectid=$1 AND "
                "dbtype=$2",
                projectId, dbType, nullptr);
  if (!query.exec()) {
    impl::Critical() << "Fail to register couchdb " << query.getLastErrorMsg();
    return false;
  }
  onModification();
  return query.getResult().getRowCount() == 1;
}

bool ProxyDb::getProxyProjectDbInfoList(std::list<tProxyProjectDbInfo>& list,
                                        const std::string& dbType,
                                        const std::string& otherDbType) const {
  list.clear();
  if (!mConnection) return false;
  std::string sql = "SELECT projectid, dbtype, isdbavailable FROM \"ProxyAdministration\".\"ProjectDbsInfo\" ";
  std::vector<std::string> types;
  if (!dbType.empty()) types.push_back(dbType);
  if (!otherDbType.empty()) types.push_back(otherDbType);
  if (types.size() == 1) sql += "WHERE dbtype=$1";
  if (types.size() == 2) sql += "WHERE dbtype=$1 OR dbtype=$2";
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement(sql, std::vector<qz::pg::PgType>(types.size(), qz::pg::PG_TEXT), false);
  for (std::size_t index = 0; index < types.size(); ++index)
    query.setParameterValueAsText(static_cast<int>(index) + 1, types[index]);
  if (!query.exec()) {
    impl::Critical() << "Fail to retrieve asset db list " << query.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  for (int row = 0; row < result.getRowCount(); ++row) {
    tProxyProjectDbInfo& info = list.emplace_back();
    info.mProjectId = result.getValueAsText(row, 0);
    info.mDbType = result.getValueAsText(row, 1);
    info.mIsDbAvailable = result.getValueAsBool(row, 2);
  }
  list.sort();
  return true;
}

bool ProxyDb::getProxyProjectDbInfoList(std::list<tProxyProjectDbInfo>& list,
                                        const std::string& dbType) const {
  return getProxyProjectDbInfoList(list, dbType, std::string());
}

bool ProxyDb::getProxyProjectDbInfoList(std::list<tProxyProjectDbInfo>& list) const {
  return getProxyProjectDbInfoList(list, std::string(), std::string());
}

bool ProxyDb::removeDbWhoseProjectIsNotInList(const std::vector<std::string>& projectIds) {
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement("DELETE FROM \"ProxyAdministration\".\"ProjectDbsInfo\" WHERE projectid NOT IN (SELECT "
                     "unnest($1))",
                     {qz::pg::PG_TEXT_ARRAY}, false);
  query.setParameterValueAsTextArray(1, projectIds);
  if (!query.exec()) {
    impl::Critical() << "Failed to sync project couch dbs " << query.getLastErrorMsg();
    return false;
  }
  onModification();
  return true;
}

bool ProxyDb::pushEvent(const std::string& text, EventDataType type) {
  if (!mConnection) return false;
  std::string data;
  if (type == EDT_Base64) {
    // An event that cannot be decoded is refused rather than queued empty,
    // which its consumer could not tell from a real empty event. The decoder
    // answers a lone character with nothing and success, yet no Base64 text
    // but the empty one decodes to nothing.
    if (!qz::base64Decode(text, data, qz::BASE64_STANDARD) || (data.empty() && !text.empty())) {
      impl::Critical() << "Fail to decode Base64 event data of " << text.size() << " characters";
      return false;
    }
  } else if (type == EDT_File) {
    bool opened = false;
    if (!ReadWholeFile(text, data, opened)) {
      impl::Critical() << (opened ? "Fail to read file " : "Fail to open file ") << text;
      return false;
    }
  } else {
    data = text;
  }
  qzPostgreSynchronousBinaryQuery query(mConnection);
  query.setStatement("INSERT INTO \"ProxyAdministration\".\"Events\" (eventdata) VALUES ($1)",
                     {qz::pg::PG_TEXT}, false);
  query.setParameterValueAsText(1, data);
  if (!query.exec()) {
    impl::Critical() << "Failed to push event " << query.getLastErrorMsg();
    return false;
  }
  return true;
}

bool ProxyDb::popEvent(std::string& data) {
  data.clear();
  if (!mConnection) return false;
  qzPostgreSynchronousBinaryQuery query(mConnection);
  if (!query.execSynchronous("SELECT eventid, eventdata FROM \"ProxyAdministration\".\"Events\" ORDER BY "
                             "eventid ASC LIMIT 1;")) {
    impl::Critical() << "Failed to retrieve event " << query.getLastErrorMsg();
    return false;
  }
  if (query.getResult().getRowCount() < 1) return false;
  const std::int64_t eventId = query.getResult().getValueAsInt64(0, 0);
  data = query.getResult().getValueAsText(0, 1);
  qzPostgreSynchronousBinaryQuery remove(mConnection);
  if (!remove.execSynchronous("DELETE FROM \"ProxyAdministration\".\"Events\" WHERE eventid=" +
                              std::to_string(eventId))) {
    impl::Critical() << "Failed to delete event " << remove.getLastErrorMsg();
    data.clear();
    return false;
  }
  return true;
}

bool ProxyDb::MigrateDesignOfCouchDbs(kv::migration::MigrationManager& manager,
                                      const kv::migration::MigrationParameters& parameters) {
  ProxyDb proxyDb(parameters.mPgParameters, LumerisProxies());
  if (!proxyDb.openProxyConnection()) return false;
  std::list<tProxyProjectDbInfo> assetDbs;
  if (!proxyDb.getProxyProjectDbInfoList(assetDbs, "assetdb")) {
    impl::Critical() << "Fail to retrieve asset db list";
    return false;
  }
  for (const tProxyProjectDbInfo& assetDb : assetDbs) {
    kv::migration::MigrationParameters projectParameters = parameters;
    projectParameters.mProjectDbName = assetDb.mProjectId;
    const auto result = manager.migrateDataGroup(kv::migration::MigrationManager::DG_AssetDesignCouchDb,
                                                 projectParameters, nullptr);
    if (result != kv::migration::MigrationManager::MR_UpToDate &&
        result != kv::migration::MigrationManager::MR_Migrated) {
      impl::Critical() << "Fail to migrate design of assetdb " << assetDb.mProjectId;
      return false;
    }
  }
  return true;
}

} // namespace kv::proxy
