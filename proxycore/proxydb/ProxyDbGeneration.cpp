// The generator's projects and build results ("GenerationAdministration"),
// the disk footprint of a project, the pack status of builds and the build
// roles left behind by removed build databases. The project id reaches the
// block only as a quoted literal, inside a dollar quote it does not hold; the
// prepared statements bind it.

#include <DaemonRelayCore/ProxyDbExtended.h>

#include "DaemonRelayCoreLog.h"

#include <qzOpenSSL/qzBase64.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

namespace kv::proxy {

using impl::Critical;

bool ProxyDbExtended::getGenerationProjects(std::map<std::string, GenerationProject>& projects) const {
  projects.clear();
  if (getProxyRole() != PR_Generator) return true;
  if (!getConnection()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  if (!query.execSynchronous(
          "SELECT projectid, projectstatus, statuschangetimestamp, projectpropertiesb64"
          ",projectdiskfootprint "
          ",COALESCE((SELECT buildexitcode::text || ' : ' || errormessage FROM "
          "\"GenerationAdministration\".\"BuildResult\" AS b "
          "WHERE projectid=p.projectid AND NOT b.ignoreflag AND b.buildexitcode != 0 ORDER BY "
          "endbuildts DESC LIMIT 1 ),'') "
          "FROM \"GenerationAdministration\".\"Projects\" AS p"))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  for (int row = 0; row < result.getRowCount(); ++row) {
    GenerationProject project;
    project.mProjectId = result.getValueAsText(row, 0);
    project.mProjectStatus = static_cast<ProjectStatus>(result.getValueAsInt32(row, 1));
    project.mStatusChangeTimestamp = result.getValueAsText(row, 2);
    qz::base64Decode(result.getValueAsText(row, 3), project.mProjectProperties,
                     qz::BASE64_STANDARD);
    project.mDiskFootprint = result.getValueAsInt64(row, 4);
    project.mLastBuildError = result.getValueAsText(row, 5);
    projects.emplace(project.mProjectId, std::move(project));
  }
  return true;
}

bool ProxyDbExtended::updateOrCreateGenerationProjectProperties(const std::string& projectId,
                                                                const std::string* properties) {
  if (!getConnection()) return false;
  std::string body = "DECLARE\tlRecord \tRECORD;\tlProjectId \tTEXT; ";
  if (properties) body += "lProjectPropertiesb64 TEXT; ";
  body += "BEGIN lProjectId=" + qz::pg::ToQuottedAndEscapedString(projectId) + ";";
  if (properties) {
    std::string encoded;
    qz::base64Encode(reinterpret_cast<const std::uint8_t*>(properties->data()), properties->size(),
                     encoded, qz::BASE64_STANDARD);
    body += "lProjectPropertiesb64=" + qz::pg::ToQuottedAndEscapedString(encoded) + ";";
  }
  body += "SELECT projectid FROM \"GenerationAdministration\".\"Projects\" WHERE "
          "projectid=lProjectId INTO lRecord;IF lRecord IS NULL THEN INSERT INTO "
          "\"GenerationAdministration\".\"Projects\" (projectid,projectstatus,"
          "statuschangetimestamp) VALUES (lProjectId," +
          std::to_string(PS_Idle) + ",now()::TIMESTAMPTZ(0));END IF;";
  if (properties)
    body += "UPDATE \"GenerationAdministration\".\"Projects\" SET "
            "projectpropertiesb64=lProjectPropertiesb64 WHERE projectid=lProjectId;";
  body += "END;";
  // A "$$" in the project id would end the block early: the tag is then one
  // the id does not hold.
  const std::string block = "DO LANGUAGE plpgsql " + qz::pg::ToDollarQuotedString(body) + ";";
  qz::pg::qzPostgreSynchronousGenericQuery query(getConnection());
  if (!query.execSynchronous(block)) return false;
  onModification();
  return true;
}

bool ProxyDbExtended::deleteGenerationProjectStatus(const std::string& projectId) {
  if (!getConnection()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(getConnection());
  if (!query.execSynchronous("DELETE FROM \"GenerationAdministration\".\"Projects\" WHERE projectid= " +
                             qz::pg::ToQuottedAndEscapedString(projectId)))
    return false;
  onModification();
  return true;
}

bool ProxyDbExtended::addBuildResultEntry(const std::string& projectId, const std::string& buildId,
                                          const std::string& operationName,
                                          const std::int64_t& startTs, const std::int64_t& endTs,
                                          std::int32_t exitCode, const std::string& errorMessage) {
  if (!getConnection()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement(
      "INSERT INTO \"GenerationAdministration\".\"BuildResult\" (buildid,projectid,operationname,"
      "startbuildts,endbuildts,buildexitcode,errormessage) VALUES ($1,$2,$3, (TIMESTAMP WITH TIME "
      "ZONE 'epoch' + $4 * INTERVAL '1 second')::text ,(TIMESTAMP WITH TIME ZONE 'epoch' + $5 * "
      "INTERVAL '1 second')::text,$6,$7);",
      {qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_INT8, qz::pg::PG_INT8,
       qz::pg::PG_INT4, qz::pg::PG_TEXT},
      false);
  query.setParameterValueAsText(1, buildId);
  query.setParameterValueAsText(2, projectId);
  query.setParameterValueAsText(3, operationName);
  query.setParameterValueAsInt64(4, startTs);
  query.setParameterValueAsInt64(5, endTs);
  query.setParameterValueAsInt32(6, exitCode);
  query.setParameterValueAsText(7, errorMessage);
  if (!query.exec()) {
    Critical() << "Fail to register entry in BuildResult table " << query.getLastErrorMsg();
    return false;
  }
  onModification();
  return true;
}

bool ProxyDbExtended::ignoreBuildResults(const std::string& projectId) {
  if (!getConnection()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement(
      "UPDATE \"GenerationAdministration\".\"BuildResult\" SET ignoreflag=true WHERE projectid=$1",
      {qz::pg::PG_TEXT}, false);
  query.setParameterValueAsText(1, projectId);
  if (!query.exec()) {
    Critical() << "ignoreBuildResults error : " << query.getLastErrorMsg();
    return false;
  }
  onModification();
  return true;
}

bool ProxyDbExtended::updateDiskFootprintForProject(
    qz::pg::qzPostgreConnectionPool& pool, const qz::pg::qzPostgreConnectionParameters& parameters,
    const std::string& projectId) {
  if (!getConnection()) return false;
  qz::pg::qzPostgreConnectionParameters projectParameters = parameters;
  projectParameters.mDbName = projectId;
  std::int64_t footprint = 0;
  {
    qz::pg::qzPostgreConnectionLocker locker(pool, projectParameters,
                                             qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (!locker.isConnectionValid()) return false;
    qz::pg::qzPostgreSynchronousBinaryQuery measure(locker.getConnection());
    if (!measure.execSynchronous(
            "SELECT * FROM \t(SELECT SUM(disk_space)::bigint FROM "
            "\"ZeRirAroGeneration\".\"SourceModels\") t1 NATURAL LEFT JOIN \t(SELECT "
            "SUM(pg_total_relation_size(c.oid))::bigint AS total_bytes FROM pg_class c WHERE "
            "relkind = 'r') t2;") ||
        measure.getResult().getColumnCount() != 2)
      return false;
    const qz::pg::qzPostgreResult& result = measure.getResult();
    footprint = result.getValueAsInt64(0, 0) + result.getValueAsInt64(0, 1);
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement("UPDATE \"GenerationAdministration\".\"Projects\" SET projectdiskfootprint = "
                     "($1) WHERE projectid = ($2);",
                     {qz::pg::PG_INT8, qz::pg::PG_TEXT}, false);
  query.setParameterValueAsInt64(1, footprint);
  query.setParameterValueAsText(2, projectId);
  return query.exec();
}

bool ProxyDbExtended::runPackStatusUpdate(qz::pg::qzPostgreSynchronousBinaryQuery& query) {
  if (!query.exec()) {
    Critical() << "Fail to update build pack status " << query.getLastErrorMsg();
    return false;
  }
  if (query.getResult().getRowCount() != 1) return false;
  onModification();
  return true;
}

bool ProxyDbExtended::setBuildPackStatus(const std::string& dbNameOrBuildId, BuildPackStatus status) {
  if (!getConnection()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement("UPDATE \"ProxyAdministration\".\"Builds\" SET packstatus=$2 WHERE "
                     "dbnameorbuildid=$1 RETURNING 1;",
                     {qz::pg::PG_TEXT, qz::pg::PG_INT4}, false);
  query.setParameterValueAsText(1, dbNameOrBuildId);
  query.setParameterValueAsInt32(2, status);
  return runPackStatusUpdate(query);
}

bool ProxyDbExtended::replaceBuildPackStatus(BuildPackStatus from, BuildPackStatus to) {
  if (!getConnection()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement("UPDATE \"ProxyAdministration\".\"Builds\" SET packstatus=$2 WHERE "
                     "packstatus=$1 RETURNING 1;",
                     {qz::pg::PG_INT4, qz::pg::PG_INT4}, false);
  query.setParameterValueAsInt32(1, from);
  query.setParameterValueAsInt32(2, to);
  return runPackStatusUpdate(query);
}

bool ProxyDbExtended::ClearUnusedBuildRoles(const qz::pg::qzPostgreConnectionParameters& parameters) {
  qz::pg::qzPostgreConnectionParameters postgres = parameters;
  postgres.mDbName = "postgres";
  qz::pg::qzPostgreConnection connection(postgres);
  if (!connection.open()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery list(connection);
  if (!list.execSynchronous(
          "SELECT rolname FROM pg_roles LEFT JOIN pg_database ON(rolname = ('build_usr_' || "
          "datname)) WHERE (rolname LIKE 'build_usr_{%}' OR rolname LIKE "
          "'build_usr_prj_%_docstore') AND datname IS NULL AND NOT rolcanlogin")) {
    Critical() << "Fail to list invalid build roles " << list.getLastErrorMsg();
    return false;
  }
  std::string drops;
  const qz::pg::qzPostgreResult& roles = list.getResult();
  for (int row = 0; row < roles.getRowCount(); ++row)
    drops += "DROP ROLE IF EXISTS " + qz::pg::ToQuotedIdentifier(roles.getValueAsText(row, 0)) + ";";
  if (!drops.empty()) {
    qz::pg::qzPostgreSynchronousGenericQuery drop(connection);
    if (!drop.execSynchronous(drops)) {
      Critical() << "Fail to drop invalid build roles " << drop.getLastErrorMsg();
      return false;
    }
  }
  connection.close();
  return true;
}

} // namespace kv::proxy
