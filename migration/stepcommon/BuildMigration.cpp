/*
 * Brackets a step's work on a build between two version stamps. Each stage runs only when the one
 * before it succeeded, and nothing is rolled back: a failure between the stamps leaves the
 * maintenance mark in place.
 */
#include "BuildMigration.h"

#include "StepHelpers.h"
#include "StepLog.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzDirUtils.h>

namespace kv::migration::steps {

bool migrateServerBuild(const MigrationModuleInterface& step, const MigrationContext& context,
                        const VersionDescriptor& versions, const BuildMigrationWork& work) {
  const MigrationParameters& parameters = context.getParameters();
  const Version stored = versions.getVersion("KV_PROJECT_DB");
  const bool fromSource = step.getSourceVersions().containsExactlySameVersion(stored);
  if (!fromSource && !step.getTargetVersion().containsExactlySameVersion(stored)) return false;

  // A copy, so pointing it at the build's database leaves the run's own parameters alone.
  qz::pg::qzPostgreConnectionParameters database = parameters.mPgParameters;
  database.mDbName = parameters.mBuildId;
  // Marks the version that was read, not the target, so an interrupted build still tells where it
  // started from.
  if (!setBuildVersion(step, database, stored.withMaintenance(), context, true)) {
    Log(qz::CRITICAL) << "Fail to set build in maintenance";
    return false;
  }
  const std::string folder = parameters.mDataFolder + "/builds/" + parameters.mBuildId;
  if (!qz::qzDirUtils::DirExistsUtf8(folder)) {
    Log(qz::CRITICAL) << "Invalid build folder " << folder;
    return false;
  }
  if (!work(database, folder, fromSource)) return false;

  const Version target = step.getTargetVersion().getVersion("KV_PROJECT_DB").withoutMaintenance();
  if (!setBuildVersion(step, database, target, context, true)) {
    Log(qz::CRITICAL) << "Fail to set final build version";
    return false;
  }
  // Comes after the final stamp so that the dump carries the target version; a failure here leaves
  // that version stamped.
  return dumpBuildDatabase(database, folder);
}

} // namespace kv::migration::steps
