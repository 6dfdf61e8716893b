#include "MigrationStep_3_1_to_3_2.h"

#include "StepVersionTable.h"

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

MigrationStep_3_1_to_3_2::MigrationStep_3_1_to_3_2()
    : mTargetVersions(kv::migration::steps::BuildTargetVersions(kProduced)),
      mSourceVersions(kv::migration::steps::BuildSourceVersions(kAccepted)) {}

MigrationStep_3_1_to_3_2::~MigrationStep_3_1_to_3_2() = default;

const VersionDescriptor& MigrationStep_3_1_to_3_2::getTargetVersion() const { return mTargetVersions; }

const VersionMultiContainer& MigrationStep_3_1_to_3_2::getSourceVersions() const { return mSourceVersions; }

bool MigrationStep_3_1_to_3_2::getCurrentVersion(MigrationManager::DataGroup, MigrationContext&,
                                                 VersionDescriptor& current) {
  current.clear();
  return false;
}

bool MigrationStep_3_1_to_3_2::migrate(MigrationManager::DataGroup, MigrationContext&) { return false; }
