// A package's build database from build version 7.0 to 8.0, through the
// module's script, with the unconfigured links the dump listed.

#include "MigrationStep_3_1_to_3_2.h"

#include "StepLog.h"

#include <JsonKit/Json2Variant.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzResourceRegistry.h>

using kv::migration::MigrationContext;
using kv::migration::steps::Log;
using kv::migration::steps::Progress;

bool MigrationStep_3_1_to_3_2::migratePostgresData(
    const MigrationContext& context, const std::vector<std::string>& unconfiguredLinkIds) {
  Progress() << "started migration of build pg database";
  std::string script;
  if (!qz::rc::GetResource("#/migration_3.1_3.2/postgres/pg_build_db_data.sql", script)) {
    Log(qz::CRITICAL) << "Fail to retrieve pg_build_db_data.sql";
    return false;
  }
  // The list and the script share the session: the table is temporary.
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                           context.getParameters().mPgParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    Log(qz::CRITICAL) << "Could not open postgres connection " << locker.getLastError();
    return false;
  }
  {
    // A pooled session may keep the table of an earlier run whose script
    // failed (the script drops it only when it succeeds).
    qz::pg::qzPostgreSynchronousGenericQuery drop(locker, 1);
    qz::pg::qzPostgreSynchronousBinaryQuery upload(locker, 1);
    if (!drop.execSynchronous("DROP TABLE IF EXISTS pg_temp.\"unconfigured_linkmdids\";") ||
        !upload.setStatement("CREATE TEMPORARY TABLE \"unconfigured_linkmdids\" AS (SELECT "
                             "unnest($1) AS docname)",
                             {qz::pg::PG_TEXT_ARRAY}, false) ||
        !upload.setParameterValueAsTextArray(1, unconfiguredLinkIds) || !upload.exec()) {
      Log(qz::CRITICAL) << "Fail to upload configured linkmdid list "
                        << (drop.getLastErrorMsg().empty() ? upload.getLastErrorMsg()
                                                           : drop.getLastErrorMsg());
      return false;
    }
  }
  qz::pg::qzPostgreSynchronousGenericQuery patch(locker, 1);
  if (!patch.execSynchronous(script)) {
    std::string details;
    qz::json::Json2Variant::Convert(patch.getLastDetailedErrorMsg(), details, false);
    Log(qz::CRITICAL) << "Fail to apply sql patch " << details;
    return false;
  }
  Progress() << "migration of build pg database done";
  return true;
}
