// The migration of server builds from 2.2 to 3.0: the build database's data
// and logic scripts, its final version and a new dump in the build folder.

#include "MigrationStep_2_2_to_3_0.h"

#include "BuildMigration.h"
#include "StepLog.h"

#include <MigrationEngine/MigrationContext.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzResourceRegistry.h>

using kv::migration::MigrationContext;
using kv::migration::VersionDescriptor;
using kv::migration::steps::Log;

namespace {

// The logic script runs after the data script, on its connection: it
// relies on the tables the data script made.
constexpr const char* kBuildScripts[] = {"#/migration_2.2_3.0/postgres/pg_build_db_data.sql",
                                         "#/migration_2.2_3.0/postgres/pg_build_db_logic.sql"};

} // namespace

bool MigrationStep_2_2_to_3_0::migrateBuild(const MigrationContext& context) const {
  VersionDescriptor versions;
  if (!getBuildVersion(context, versions)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  return kv::migration::steps::migrateServerBuild(
      *this, context, versions,
      [&context](const qz::pg::qzPostgreConnectionParameters& database, const std::string&,
                 bool fromSource) {
        if (!fromSource) return true;
        qz::pg::qzPostgreConnectionLocker locker(
            context.editPgConnectionPool(), database,
            qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
        if (!locker.isConnectionValid()) return false;
        qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
        for (const char* path : kBuildScripts) {
          std::string script;
          if (!qz::rc::GetResource(path, script) || !query.execSynchronous(script)) return false;
        }
        return true;
      });
}
