/*
 * Ties the 3.0 to 3.1 step together: one table of versions feeds the accepted and produced sets,
 * and migrate() sends each data group to its own treatment. Database groups get a patch script,
 * projects need nothing, and server builds are refused. An unpacked package goes through a fixed
 * chain of operations in which a failure ends the chain.
 */
#include "MigrationStep_3_0_to_3_1.h"

#include "SharedDispatch.h"
#include "StepHelpers.h"
#include "StepVersionTable.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzSystem/qzDirUtils.h>

using kv::migration::MigrationContext;
using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;
using kv::migration::steps::StepKeyVersions;

namespace {

// Each row gives a key, the major and minor version accepted, then the major and minor produced.
// Only the project, directory and proxy-administration databases change, from 6.0 to 7.0; the
// other rows are equal on both sides. Both version sets are built from this table, so a row
// changed here changes both what the step accepts and what it stamps.
constexpr StepKeyVersions kKeys[] = {
    {"OF_FILE_PACK_VERSION", 3, 0, 3, 0},
    {"OF_GEOMETRIC_DBCACHE_VERSION", 4, 0, 4, 0},
    {"OF_VISIBLERS_FILE_VERSION", 3, 0, 3, 0},
    {"OF_CACHE_INTEGRITY_VERSION", 4, 0, 4, 0},
    {"KV_LOCAL_BUILD_CACHE_VERSION", 5, 0, 5, 0},
    {"QZ_PG_DUMP_VERSION", 2, 0, 2, 0},
    {"KV_PROJECT_DB", 6, 0, 7, 0},
    {"KV_PROJECT_DB_COUCH_DESIGN", 3, 0, 3, 0},
    {"KV_PROJECT_PG_GENERATION_DB", 5, 0, 5, 0},
    {"KV_ASSET_DB", 2, 0, 2, 0},
    {"KV_DIRECTORY_DB", 6, 0, 7, 0},
    {"KV_PROXYADMINISTRATION_DB", 6, 0, 7, 0},
};

} // namespace

// The readers receive this object while it is still being built. They are declared last in the
// class, so both version sets are complete by then; keep that order.
MigrationStep_3_0_to_3_1::MigrationStep_3_0_to_3_1()
    : mTargetVersions(kv::migration::steps::BuildTargetVersions(kKeys)),
      mSourceVersions(kv::migration::steps::BuildSourceVersions(kKeys)),
      mReaders(*this, "MigrationStep_3_0_to_3_1") {}

MigrationStep_3_0_to_3_1::~MigrationStep_3_0_to_3_1() = default;

const VersionDescriptor& MigrationStep_3_0_to_3_1::getTargetVersion() const {
  return mTargetVersions;
}

const VersionMultiContainer& MigrationStep_3_0_to_3_1::getSourceVersions() const {
  return mSourceVersions;
}

bool MigrationStep_3_0_to_3_1::getCurrentVersion(MigrationManager::DataGroup group,
                                                 MigrationContext& context,
                                                 VersionDescriptor& current) {
  return mReaders.getCurrentVersion(group, context, current);
}

bool MigrationStep_3_0_to_3_1::migrate(MigrationManager::DataGroup group,
                                       MigrationContext& context) {
  switch (group) {
  case MigrationManager::DG_Directory:
    return kv::migration::steps::patchServerDatabase(
        *this, context, group, "#/migration_3.0_3.1/directory/pg_directory_patch.sql");
  case MigrationManager::DG_ProxyOrServer:
    return kv::migration::steps::patchServerDatabase(
        *this, context, group, "#/migration_3.0_3.1/proxy/pg_proxyorserver_patch.sql");
  // Success without any work, so a run over these groups can go on.
  case MigrationManager::DG_GenerationProject:
  case MigrationManager::DG_StaticProject:
    return true;
  case MigrationManager::DG_Build:
    return kv::migration::steps::refuseServerBuilds();
  case MigrationManager::DG_AssetDesignCouchDb:
    return migrateAssetDesignCouchDb(context);
  case MigrationManager::DG_ParcelaDirectory:
    return migrateParcelaDirectory(context);
  default:
    return false;
  }
}

bool MigrationStep_3_0_to_3_1::migrateAssetDesignCouchDb(const MigrationContext& context) const {
  return kv::migration::steps::stampAssetDesign(*this, context);
}

bool MigrationStep_3_0_to_3_1::migrateParcelaDirectory(const MigrationContext& context) const {
  if (!migrateBuildProperties(context)) return false;
  const std::string folder = context.getParameters().mDataFolder;
  const std::string dump = folder + "/data.cdb";
  // The work file sits in the same folder as the dump, which keeps the later rename within one
  // file system.
  const std::string work = folder + "/data.cdb.bak";
  if (!migrateCouchDbDump(dump, work)) {
    // The rewriter leaves its output to the caller, so a partial work file is removed here; the
    // old dump has not been touched yet.
    qz::qzDirUtils::RemoveFileUtf8(work);
    return false;
  }
  // One rename over the old file: the folder holds one complete dump
  // whatever happens.
  if (!kv::migration::steps::replacePack(work, dump)) return false;
  // The dump is already replaced at this point, and a failure from here on does not bring the old
  // one back.
  if (!ReuploadInstances(context)) return false;
  return GenerateDynamicLowdef(context);
}
