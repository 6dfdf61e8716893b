#include "MigrationStep_3_0_to_3_1.h"

#include "StepVersionTable.h"

using kv::migration::MigrationContext;
using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;
using kv::migration::steps::StepKeyVersions;

namespace {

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

MigrationStep_3_0_to_3_1::MigrationStep_3_0_to_3_1()
    : mTargetVersions(kv::migration::steps::BuildTargetVersions(kKeys)),
      mSourceVersions(kv::migration::steps::BuildSourceVersions(kKeys)) {}

MigrationStep_3_0_to_3_1::~MigrationStep_3_0_to_3_1() = default;

const VersionDescriptor& MigrationStep_3_0_to_3_1::getTargetVersion() const { return mTargetVersions; }

const VersionMultiContainer& MigrationStep_3_0_to_3_1::getSourceVersions() const { return mSourceVersions; }

bool MigrationStep_3_0_to_3_1::getCurrentVersion(MigrationManager::DataGroup, MigrationContext&,
                                                 VersionDescriptor& current) {
  current.clear();
  return false;
}

bool MigrationStep_3_0_to_3_1::migrate(MigrationManager::DataGroup, MigrationContext&) { return false; }
