// An unpacked package from 2.2 to 3.0: the order of its conversions, its
// build database, and the build-version stamp (which server builds use too).

#include "MigrationStep_2_2_to_3_0.h"

#include "CopyPayload.h"
#include "StepHelpers.h"
#include "StepLog.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzDirUtils.h>

using kv::migration::MigrationContext;
using kv::migration::MigrationParameters;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::steps::Log;

namespace {

constexpr const char* kDataScript = "#/migration_2.2_3.0/postgres/pg_build_db_data.sql";

// The configuration documents are not in a 2.2 database: they come from the
// package's pack, numbered in list order.
constexpr const char* kInsertConfDocuments =
    "SET client_min_messages TO WARNING;"
    "DROP TABLE IF EXISTS pg_temp.tmp;"
    "DROP SEQUENCE IF EXISTS pg_temp.tmp_seq;"
    "CREATE TEMPORARY SEQUENCE tmp_seq INCREMENT 1 START 1;"
    "CREATE TEMPORARY TABLE tmp (docname text, ts int8);"
    "COPY pg_temp.tmp (docname, ts) FROM STDIN WITH BINARY;"
    "INSERT INTO \"Metadata\".\"JsonConfDocuments\" (docid, docname, ts, doctypeid) "
    "SELECT nextval('pg_temp.tmp_seq'), docname, ts, 5 FROM pg_temp.tmp;"
    "DROP TABLE pg_temp.tmp;";

} // namespace

// Converts the package folder in place. Each stage runs only if the one before it returned true,
// so a false from any of them ends the migration there.
bool MigrationStep_2_2_to_3_0::migrateParcelaDirectory(MigrationContext& context) {
  const MigrationParameters& parameters = context.getParameters();
  const std::string dump = parameters.mDataFolder + "/data.cdb";
  const std::string work = parameters.mDataFolder + "/data.cdb.bak";
  // The dump is rewritten into data.cdb.bak, which despite its suffix holds the new content, not a
  // backup. data.cdb is replaced only once the rewrite has succeeded; on failure the partial
  // output is removed and data.cdb keeps its place.
  if (!migrateCouchDbDump(dump, work)) {
    qz::qzDirUtils::RemoveFileUtf8(work);
    return false;
  }
  if (!kv::migration::steps::replacePack(work, dump)) return false;
  qz::qzIoDeviceDelegable::DelegableType compression = 0;
  // Read once, before migratePostgresData changes the database, and used for both the low
  // definition file and the visibility files.
  if (!getBuildCompressionType(context, parameters.mPgParameters, compression)) {
    Log(qz::CRITICAL) << "Could not retrieve the build compression level";
    return false;
  }
  // The order matters: migrateVisibilityFiles deletes the raw .vis files when it succeeds, so it
  // comes last, after the database work has returned true.
  return createLowDefinitionFile(context, compression) && migratePostgresData(context) &&
         migrateVisibilityFiles(context, compression);
}

bool MigrationStep_2_2_to_3_0::migratePostgresData(MigrationContext& context) {
  kv::migration::steps::Progress() << "migration of postgres data started";
  const MigrationParameters& parameters = context.getParameters();
  VersionDescriptor versions;
  if (!getBuildDatabaseVersion(context, parameters.mPgParameters, false, versions)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  // Only a database at exactly a source version is patched. With any other version the script, the
  // inserts and the stamp are skipped and the result is still true, so the caller goes on to the
  // visibility files.
  if (!mSourceVersions.containsExactlySameVersion(versions.getVersion("KV_PROJECT_DB")))
    return true;
  if (!kv::migration::steps::runScriptResource(context, parameters.mPgParameters, kDataScript,
                                               "Error while patching KV_PROJECT_DB of parcela "))
    return false;

  if (!mConfDocuments.empty() && !insertConfDocuments(context)) return false;
  // Stamped after the script and the documents, because the check above reads this version to
  // decide whether that work runs at all.
  if (!setBuildVersion(parameters.mPgParameters,
                       mTargetVersions.getVersion("KV_PROJECT_DB").withoutMaintenance(), context,
                       false)) {
    Log(qz::CRITICAL) << "Fail to set final build version";
    return false;
  }
  if (!kv::migration::steps::reloadBuildProperties(context)) return false;
  kv::migration::steps::Progress() << "migration of postgres data done";
  return true;
}

bool MigrationStep_2_2_to_3_0::insertConfDocuments(const MigrationContext& context) const {
  // Temporary tables and sequences belong to one PostgreSQL session, so creating them, the COPY
  // and the final insert must all go through this one connection.
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                           context.getParameters().mPgParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  kv::migration::steps::CopyPayload rows(2);
  // The pairs hold the timestamp first, but the COPY columns are docname, ts, so the id is written
  // first. The cast gives ts the 8 bytes that a binary int8 field requires. For example, (100, a)
  // then (250, b) become rows (a, 100) and (b, 250), with docid 1 and 2.
  for (const auto& [ts, id] : mConfDocuments)
    rows.editWriter() << qz::pg::pgStreamTupleBegin() << id << static_cast<long long>(ts)
                      << qz::pg::pgStreamTupleEnd();
  // The connection is tested first, so nothing is executed on an invalid one, and the message
  // below takes its error text from the locker or the query accordingly.
  if (!locker.isConnectionValid() || !rows.execute(query, kInsertConfDocuments)) {
    Log(qz::CRITICAL) << "Error while inserting conf documents of parcela "
                      << (locker.isConnectionValid() ? query.getLastErrorMsg()
                                                     : locker.getLastError());
    return false;
  }
  return true;
}

bool MigrationStep_2_2_to_3_0::setBuildVersion(const qz::pg::qzPostgreConnectionParameters& database,
                                               const Version& version,
                                               const MigrationContext& context,
                                               bool regenerateComment) const {
  // A null version is refused here, before the shared helper is called, so it is never stamped.
  if (version.isVersionNull()) return false;
  return kv::migration::steps::setBuildVersion(*this, database, version, context,
                                               regenerateComment);
}
