// The migration of builds from 2.0 to 2.1: the build database's patch, the
// build's source models moved into the project's geometry pool, the new
// version and the new dump.

#include "MigrationStep_2_0_to_2_1.h"

#include "BuildMigration.h"
#include "StepHelpers.h"
#include "StepLog.h"

#include <LiveGenCore/ofGeometryPoolManager.h>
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

constexpr const char* kBuildScript = "#/migration_2.0_2.1/postgres/pg_build_db.sql";

// The pool folder's name comes from the build database, which an installed
// package filled: it must name one folder under "sourcemodels", not a path.
bool IsPlainFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The name of the build's source-model pool: the build's project id, "-",
// its mirror version. False when it cannot be read or is not one folder.
bool ReadPoolName(const MigrationContext& context,
                  const qz::pg::qzPostgreConnectionParameters& database, std::string& name) {
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), database,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  if (!query.execSynchronous(
          "SELECT (SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
          "property_name='projectid') || '-' || (SELECT property_value FROM "
          "\"ZeRirAro\".\"BuildProperties\" WHERE property_name='sourcemodelmirrorversion')"))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  name.clear();
  if (result.getRowCount() == 1 && !result.isValueNull(0, 0)) name = result.getValueAsText(0, 0);
  if (!IsPlainFolderName(name)) {
    Log(qz::CRITICAL) << "Fail to build source model pool path";
    return false;
  }
  return true;
}

// The build folder's source models put back into the build's pool.
bool UnpackSourceModels(const MigrationContext& context,
                        const qz::pg::qzPostgreConnectionParameters& database,
                        const std::string& folder) {
  const MigrationParameters& parameters = context.getParameters();
  std::string poolName;
  if (!ReadPoolName(context, database, poolName)) return false;
  of::ofGeometryPoolManager pool(parameters.mDataFolder + "/sourcemodels/" + poolName);
  if (!pool.openFolder()) {
    Log(qz::CRITICAL) << "Fail to open source model pool";
    return false;
  }
  const bool neverCancel = false;
  std::string error;
  const bool unpacked = pool.retrieveBuildFilesFromBuildFolder(
      context.editPgConnectionPool(), database, parameters.mBuildId, false, folder, false, error,
      neverCancel);
  pool.closeFolder();
  if (!unpacked) {
    Log(qz::CRITICAL) << "Fail to unpack build source models " << error;
    return false;
  }
  return true;
}

} // namespace

bool MigrationStep_2_0_to_2_1::migrateBuild(const MigrationContext& context) const {
  VersionDescriptor versions;
  if (!getBuildVersion(context, versions)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  return kv::migration::steps::migrateServerBuild(
      *this, context, versions,
      [&context](const qz::pg::qzPostgreConnectionParameters& database, const std::string& folder,
                 bool fromSource) {
        if (fromSource &&
            !kv::migration::steps::runScriptResource(
                context, database, kBuildScript,
                "Error while patching build postgres db " + database.mDbName + " "))
          return false;
        return UnpackSourceModels(context, database, folder);
      });
}

bool MigrationStep_2_0_to_2_1::setBuildVersion(const MigrationContext& context,
                                               const Version& version) const {
  if (version.isVersionNull()) return false;
  qz::pg::qzPostgreConnectionParameters database = context.getParameters().mPgParameters;
  database.mDbName = context.getParameters().mBuildId;
  return kv::migration::steps::setBuildVersion(*this, database, version, context, true);
}
