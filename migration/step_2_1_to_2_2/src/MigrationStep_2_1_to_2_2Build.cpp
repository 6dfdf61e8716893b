// The migration of builds and unpacked packages from 2.1 to 2.2: the build
// database scripts, the project documents' timestamps copied from CouchDB,
// the new dump, and the package's pack and database.

#include "MigrationStep_2_1_to_2_2.h"

#include "BuildMigration.h"
#include "StepHelpers.h"
#include "StepLog.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzResourceRegistry.h>

#include <map>
#include <set>

using kv::migration::MigrationContext;
using kv::migration::MigrationParameters;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::steps::Log;

namespace {

// A server build runs both scripts, data before logic; a package's database runs only the data
// script.
constexpr const char* kDataScript = "#/migration_2.1_2.2/postgres/pg_build_db_data.sql";
constexpr const char* kLogicScript = "#/migration_2.1_2.2/postgres/pg_build_db_logic.sql";
// The pg_temp schema belongs to the session, so an ordinary table of the same name is never
// touched. IF EXISTS lets the statement succeed on a connection that has not created the table.
constexpr const char* kDropExistingDocs = "DROP TABLE IF EXISTS pg_temp.\"ExistingDocs\"";

// The project documents whose timestamps a build keeps; the pack's
// converter scripts are not among them.
const std::set<std::string> kBuildProjectDocuments = {
    "com.3davavi:indexmapping", "com.3davavi:effectivities", "com.3davavi:scripts",
    "com.3davavi:defaultsettings", "com.3davavi:projectstatus"};

// Used for log messages only: the ids a and b give "[a, b]", and an empty list gives "[]".
std::string ListText(const std::vector<std::string>& ids) {
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? ", " : "") + ids[i];
  return text + "]";
}

// The script is looked up first, so a resource that is not found answers false before anything is
// sent to the database.
bool RunScript(qz::pg::qzPostgreSynchronousGenericQuery& query, const char* path) {
  std::string script;
  return qz::rc::GetResource(path, script) && query.execSynchronous(script);
}

// The one text-array cell of `sql`, empty when it is NULL.
bool QueryIdArray(qz::pg::qzPostgreSynchronousBinaryQuery& query, const std::string& sql,
                  std::vector<std::string>& ids) {
  ids.clear();
  if (!query.execSynchronous(sql)) return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  // array_agg over no rows yields one row holding NULL. That is the ordinary "nothing found" case,
  // so it answers true with `ids` empty, while a query that failed has already answered false.
  if (result.getRowCount() != 1 || result.isValueNull(0, 0)) return true;
  return result.getValueAsTextArray(0, 0, ids);
}

// Binds the whole list as one text array to $1, so one statement serves any number of ids and none
// of them becomes part of the SQL text. The statement with its parameter type must be set before
// the value, and the value before the execution; the first call that fails ends the chain.
bool RunWithIds(qz::pg::qzPostgreSynchronousBinaryQuery& query, const std::string& sql,
                const std::vector<std::string>& ids) {
  return query.setStatement(sql, {qz::pg::PG_TEXT_ARRAY}, false) &&
         query.setParameterValueAsTextArray(1, ids) && query.exec();
}

} // namespace

void MigrationStep_2_1_to_2_2::collectDocumentTimestamp(
    qz::couch::MultiThreadedDocumentGetter&, const std::string& id,
    qz::qzVariant::qzVariantMapImpl& document, const std::string&,
    qz::couch::MultiThreadedDocumentGetter::DocumentResult result, void* userData, void*) {
  // A document that was not fetched, or has no "ts", is left out of the map instead of being
  // entered with 0, so the caller writes no row for it.
  if (result != qz::couch::MultiThreadedDocumentGetter::DR_Ok) return;
  const auto ts = document.find("ts");
  if (ts == document.end()) return;
  (*static_cast<std::map<std::string, std::int64_t>*>(userData))[id] = ts->second.toInteger();
}

bool MigrationStep_2_1_to_2_2::migrateBuild(const MigrationContext& context) const {
  VersionDescriptor versions;
  if (!getBuildVersion(context, versions)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  return kv::migration::steps::migrateServerBuild(
      *this, context, versions,
      [this, &context](const qz::pg::qzPostgreConnectionParameters& database,
                       const std::string&, bool fromSource) {
        // A build that is not at the source version has no database work to do and counts as a
        // success; running the scripts on it would apply them to data they were not written for.
        return !fromSource || migrateBuildDatabase(context, database);
      });
}

bool MigrationStep_2_1_to_2_2::migrateBuildDatabase(
    const MigrationContext& context, const qz::pg::qzPostgreConnectionParameters& database) const {
  const MigrationParameters& parameters = context.getParameters();
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), database,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery scripts(locker, 1);
  // The order matters, and a failing data script keeps the logic script from running.
  if (!RunScript(scripts, kDataScript) || !RunScript(scripts, kLogicScript)) return false;

  std::map<std::string, std::int64_t> timestamps;
  {
    // One worker: the callback's map needs no lock of its own.
    qz::couch::MultiThreadedDocumentGetter getter(
        parameters.mCouchParameters, parameters.mProjectDbName,
        &MigrationStep_2_1_to_2_2::collectDocumentTimestamp, &timestamps, nullptr, nullptr, 1,
        10, qz::couch::MultiThreadedDocumentGetter::DC_Document);
    getter.addDocumentIds(kBuildProjectDocuments);
    // Waits for the worker while watching the run's cancel flag. The end of this block then
    // destroys the getter, so nothing writes to `timestamps` any more when it is read below.
    if (!getter.waitUntilAllJobsAreDone(&context.getCancelMigrationBoolRef())) {
      Log(qz::CRITICAL) << "Error while fetching project documents ts from cdb";
      return false;
    }
  }
  // Tested before the table is emptied, so its rows survive when nothing was fetched. A partial
  // result is accepted: timestamps for four of the five documents give four rows.
  if (timestamps.empty()) {
    Log(qz::CRITICAL) << "Could not retrieve ts of project documents !";
    return false;
  }
  scripts.execSynchronous("TRUNCATE \"Metadata\".\"ProjectDocuments\"");
  // The ids come from the server's answers: bound, never spliced into the text.
  qz::pg::qzPostgreSynchronousBinaryQuery insert(locker, 1);
  for (const auto& [id, ts] : timestamps) {
    // The type list follows the placeholders, and the parameter numbers count from 1: the id is $1
    // as text, the timestamp $2 as a 64-bit integer.
    if (!insert.setStatement(
            "INSERT INTO \"Metadata\".\"ProjectDocuments\" (docid,ts) VALUES ($1,$2)",
            {qz::pg::PG_TEXT, qz::pg::PG_INT8}, false) ||
        !insert.setParameterValueAsText(1, id) || !insert.setParameterValueAsInt64(2, ts) ||
        !insert.exec()) {
      Log(qz::CRITICAL) << "Fail to fill ProjectDocuments table";
      return false;
    }
  }
  return true;
}

// The pack is rewritten beside the original and takes its place only after the whole copy has
// succeeded; a failed copy is removed and data.cdb stays as it was. The database comes last
// because it needs the document ids collected during the rewrite.
bool MigrationStep_2_1_to_2_2::migrateParcelaDirectory(const MigrationContext& context) const {
  const MigrationParameters& parameters = context.getParameters();
  const std::string pack = parameters.mDataFolder + "/data.cdb";
  // Despite the suffix, this is where the new pack is written, not a backup of the old one.
  const std::string rewritten = parameters.mDataFolder + "/data.cdb.bak";
  std::vector<std::string> ids;
  if (!migrateDocumentPack(pack, rewritten, ids)) {
    qz::qzDirUtils::RemoveFileUtf8(rewritten);
    return false;
  }
  if (!kv::migration::steps::replacePack(rewritten, pack)) return false;
  return migrateParcelaDatabase(context, ids);
}

// Runs the data script, clears the timestamps of parts and links whose documents the pack does not
// hold, then records the new version and reloads the build properties.
bool MigrationStep_2_1_to_2_2::migrateParcelaDatabase(const MigrationContext& context,
                                                      const std::vector<std::string>& ids) const {
  const MigrationParameters& parameters = context.getParameters();
  VersionDescriptor versions;
  if (!kv::migration::steps::readBuildDatabaseVersion(*this, context, parameters.mPgParameters,
                                                      false, versions)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  // Only a database at the source version, 4.0 in the step's table, is worked on. One already at
  // 5.0 is left as it is and counts as a success.
  if (!mSourceVersions.containsExactlySameVersion(versions.getVersion("KV_PROJECT_DB")))
    return true;
  if (!kv::migration::steps::runScriptResource(context, parameters.mPgParameters, kDataScript,
                                               "Error while patching KV_PROJECT_DB of parcela "))
    return false;
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                           parameters.mPgParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    Log(qz::CRITICAL) << "Could not open postgres connection " << locker.getLastError();
    return false;
  }
  // The statements on the temporary table all go through this one connection, since PostgreSQL
  // shows such a table only to the session that created it.
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker, 1);
  // A pooled connection may still hold the table of a run that failed.
  query.execSynchronous(kDropExistingDocs);
  // unnest makes one row of each id, which lets the queries below join against the pack's
  // contents. With no ids the table is empty, and every part and link that has a timestamp then
  // counts as missing.
  if (!RunWithIds(query,
                  "CREATE TEMPORARY TABLE \"ExistingDocs\" AS (SELECT unnest($1) AS docid)", ids)) {
    Log(qz::CRITICAL) << "Error while verifying existing documents " << query.getLastErrorMsg();
    return false;
  }
  std::vector<std::string> parts;
  std::vector<std::string> links;
  // The LEFT JOIN with "e.docid IS NULL" keeps the rows that have no match in the pack. If the
  // pack holds A and B and the parts A, B and C all have a timestamp, only C is returned. Rows
  // whose ts is already NULL are left out, so they are not reported again.
  if (!QueryIdArray(query,
                    "SELECT array_agg(p.docid) FROM \"Metadata\".\"Parts\" AS p LEFT JOIN "
                    "\"ExistingDocs\" as e ON(e.docid=p.docid) WHERE e.docid IS NULL AND p.ts IS "
                    "NOT NULL",
                    parts) ||
      !QueryIdArray(query,
                    "SELECT array_agg(l.linkname) FROM \"Metadata\".\"Links\" AS l LEFT JOIN "
                    "\"ExistingDocs\" as e ON(e.docid=l.linkname) WHERE e.docid IS NULL AND l.ts "
                    "IS NOT NULL",
                    links)) {
    Log(qz::CRITICAL) << "Error while retrieving missing part documents "
                      << query.getLastErrorMsg();
    return false;
  }
  // A missing document is a warning, not a failure. The part's row stays and only its ts becomes
  // NULL, which also takes it out of the query above on a later run.
  if (!parts.empty()) {
    Log(qz::WARNING) << "Following part documents were missing in the metadata dump "
                     << ListText(parts);
    if (!RunWithIds(query, "UPDATE \"Metadata\".\"Parts\" SET ts = NULL WHERE docid=ANY($1)",
                    parts)) {
      Log(qz::CRITICAL) << "Fail to patch missing parts documents " << query.getLastErrorMsg();
      return false;
    }
  }
  // Same treatment as for parts, except that a link's document id is its linkname.
  if (!links.empty()) {
    Log(qz::WARNING) << "Following link documents were missing in the metadata dump "
                     << ListText(links);
    if (!RunWithIds(query, "UPDATE \"Metadata\".\"Links\" SET ts = NULL WHERE linkname=ANY($1)",
                    links)) {
      Log(qz::CRITICAL) << "Fail to patch missing links documents " << query.getLastErrorMsg();
      return false;
    }
  }
  // The connection goes back to the pool and may outlive this call, and the temporary table with
  // it. After one of the early returns above, the drop ahead of the table's creation clears it on
  // the next use.
  query.execSynchronous(kDropExistingDocs);

  // Recorded only after the timestamps are corrected, so this call never marks a database whose
  // corrections failed. The value is the table's 5.0, passed without its maintenance part.
  if (!kv::migration::steps::setBuildVersion(
          *this, parameters.mPgParameters,
          mTargetVersions.getVersion("KV_PROJECT_DB").withoutMaintenance(), context, false)) {
    Log(qz::CRITICAL) << "Fail to set final build version";
    return false;
  }
  // Comes after the version is written, and its result is the method's: a failed reload fails the
  // package's migration even though the database is already updated.
  return kv::migration::steps::reloadBuildProperties(context);
}
