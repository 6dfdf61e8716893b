/*
 * Declares which data versions the step accepts and produces, and sends each data group to its
 * migration. The constructor turns the two tables into version sets, which the dump rewrite also
 * consults: the source set decides which packs are accepted, the target set gives the project
 * version stamped on them. An unpacked package takes the longest path, with the dump first and the
 * build database second, linked by the list of ids the first collects for the second.
 */
#include "MigrationStep_3_1_to_3_2.h"

#include "SharedDispatch.h"
#include "StepHelpers.h"
#include "StepVersionTable.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzSystem/qzDirUtils.h>

#include <string>
#include <vector>

using kv::migration::MigrationContext;
using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;
using kv::migration::steps::StepVersion;

namespace {

// The two sets differ in keys and order: each has its own list, in build order.
constexpr StepVersion kAccepted[] = {
    {"OF_FILE_PACK_VERSION", 3, 0},
    {"OF_GEOMETRIC_DBCACHE_VERSION", 4, 0},
    {"OF_VISIBLERS_FILE_VERSION", 3, 0},
    {"OF_OFGEOM_FILE_VERSION", 2, 0},
    {"OF_CACHE_INTEGRITY_VERSION", 4, 0},
    {"KV_LOCAL_BUILD_CACHE_VERSION", 5, 0},
    {"QZ_PG_DUMP_VERSION", 2, 0},
    {"KV_PROJECT_DB", 7, 0},
    {"KV_ASSET_DB", 2, 0},
    {"KV_DIRECTORY_DB", 7, 0},
    {"KV_PROXYADMINISTRATION_DB", 7, 0},
};

// Against the accepted set, the geometric cache goes from 4 to 5 and the project and directory
// databases from 7 to 8. OF_CACHE_INTEGRITY_VERSION is dropped, and the project generation,
// parcela and couch dump keys appear only here. The KV_PROJECT_DB row also reaches the pack and
// its versioned documents through migrateCouchDbDump.
constexpr StepVersion kProduced[] = {
    {"OF_FILE_PACK_VERSION", 3, 0},
    {"OF_GEOMETRIC_DBCACHE_VERSION", 5, 0},
    {"OF_VISIBLERS_FILE_VERSION", 3, 0},
    {"OF_OFGEOM_FILE_VERSION", 2, 0},
    {"KV_LOCAL_BUILD_CACHE_VERSION", 5, 0},
    {"QZ_PG_DUMP_VERSION", 2, 0},
    {"KV_PROJECT_DB", 8, 0},
    {"KV_PROJECT_PG_GENERATION_DB", 7, 0},
    {"KV_DIRECTORY_DB", 8, 0},
    {"KV_PROXYADMINISTRATION_DB", 7, 0},
    {"KV_PARCELA_FILE_VERSION", 2, 0},
    {"KV_COUCH_DUMP_FILE_VERSION", 3, 0},
    {"KV_ASSET_DB", 2, 0},
};

} // namespace

// The readers take a reference to the step while it is still being built; they are declared last,
// so both version sets exist by then.
MigrationStep_3_1_to_3_2::MigrationStep_3_1_to_3_2()
    : mTargetVersions(kv::migration::steps::BuildTargetVersions(kProduced)),
      mSourceVersions(kv::migration::steps::BuildSourceVersions(kAccepted)),
      mReaders(*this, "MigrationStep_3_1_to_3_2") {}

MigrationStep_3_1_to_3_2::~MigrationStep_3_1_to_3_2() = default;

const VersionDescriptor& MigrationStep_3_1_to_3_2::getTargetVersion() const { return mTargetVersions; }

const VersionMultiContainer& MigrationStep_3_1_to_3_2::getSourceVersions() const { return mSourceVersions; }

bool MigrationStep_3_1_to_3_2::getCurrentVersion(MigrationManager::DataGroup group,
                                                 MigrationContext& context,
                                                 VersionDescriptor& current) {
  return mReaders.getCurrentVersion(group, context, current);
}

// Groups that need no work answer true, so that the run goes on; a group not listed here answers
// false.
bool MigrationStep_3_1_to_3_2::migrate(MigrationManager::DataGroup group,
                                       MigrationContext& context) {
  switch (group) {
  case MigrationManager::DG_Directory:
    return kv::migration::steps::patchServerDatabase(
        *this, context, group, "#/migration_3.1_3.2/directory/pg_directory_patch.sql");
  case MigrationManager::DG_ProxyOrServer:
  case MigrationManager::DG_GenerationProject:
  case MigrationManager::DG_StaticProject:
    return true;
  case MigrationManager::DG_Build:
    return kv::migration::steps::refuseServerBuilds();
  case MigrationManager::DG_AssetDesignCouchDb:
    return kv::migration::steps::stampAssetDesign(*this, context);
  case MigrationManager::DG_ParcelaDirectory:
    return migrateParcelaDirectory(context);
  default:
    return false;
  }
}

// The dump has to come first, since reading its link documents is what yields the ids the database
// script needs.
bool MigrationStep_3_1_to_3_2::migrateParcelaDirectory(const MigrationContext& context) const {
  const std::string folder = context.getParameters().mDataFolder;
  const std::string dump = folder + "/data.cdb";
  // Kept in the same folder as the dump, so that the replacement can be a rename within one file
  // system.
  const std::string work = folder + "/data.cdb.bak";
  std::vector<std::string> unconfiguredLinkIds;
  if (!migrateCouchDbDump(dump, work, unconfiguredLinkIds)) {
    // A failed rewrite may leave a partial output; the old dump has not been touched at this
    // point.
    qz::qzDirUtils::RemoveFileUtf8(work);
    return false;
  }
  // One rename over the old file: the folder holds one complete dump
  // whatever happens.
  if (!kv::migration::steps::replacePack(work, dump)) return false;
  // The dump is already at project version 8.0 here and stays so if this fails; a second run on
  // the folder would then stop at the project version check, which accepts 7.0.
  return migratePostgresData(context, unconfiguredLinkIds);
}
