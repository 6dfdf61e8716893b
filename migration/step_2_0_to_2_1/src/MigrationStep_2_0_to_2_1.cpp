#include "MigrationStep_2_0_to_2_1.h"

#include "StepLog.h"
#include "StepVersionTable.h"

namespace {

using kv::migration::steps::StepKeyVersions;

constexpr StepKeyVersions kKeys[] = {
    {"OF_FILE_PACK_VERSION", 3, 0, 3, 0},
    {"OF_GEOMETRIC_DBCACHE_VERSION", 2, 0, 2, 0},
    {"OF_VISIBLERS_FILE_VERSION", 2, 0, 2, 0},
    {"OF_CACHE_INTEGRITY_VERSION", 3, 0, 3, 0},
    {"QZ_PG_DUMP_VERSION", 2, 0, 2, 0},
    {"KV_PROJECT_DB", 3, 0, 4, 0},
    {"KV_PROJECT_DB_COUCH_DESIGN", 2, 0, 2, 0},
    {"KV_PROJECT_PG_GENERATION_DB", 2, 2, 3, 0},
    {"KV_LOCAL_CACHE_KEY_VERSION", 2, 0, 2, 0},
    {"KV_FILE_SERVER_VERSION", 3, 0, 4, 0},
    {"KV_CLIENT_SCRIPT_VERSION", 2, 0, 3, 0},
    {"KV_DIRECTORY_DB", 3, 0, 4, 0},
    {"KV_PROXYADMINISTRATION_DB", 3, 0, 4, 0},
    {"KV_DIRECTORY_FRONT_END", 1, 0, 1, 0},
    {"KV_PARCELA_FILE_VERSION", 2, 0, 2, 0},
    {"KV_COUCH_DUMP_FILE_VERSION", 2, 0, 2, 0},
    {"KV_FILE_CONVERTER_SCRIPT_VERSION", 2, 0, 2, 0},
};

} // namespace

MigrationStep_2_0_to_2_1::MigrationStep_2_0_to_2_1()
    : mTargetVersions(kv::migration::steps::BuildTargetVersions(kKeys)),
      mSourceVersions(kv::migration::steps::BuildSourceVersions(kKeys)) {}

MigrationStep_2_0_to_2_1::~MigrationStep_2_0_to_2_1() = default;

const kv::migration::VersionDescriptor& MigrationStep_2_0_to_2_1::getTargetVersion() const {
  return mTargetVersions;
}

const kv::migration::VersionMultiContainer& MigrationStep_2_0_to_2_1::getSourceVersions() const {
  return mSourceVersions;
}

bool MigrationStep_2_0_to_2_1::getCurrentVersion(kv::migration::MigrationManager::DataGroup,
                                                 kv::migration::MigrationContext&,
                                                 kv::migration::VersionDescriptor& versions) {
  versions.clear();
  return false;
}

bool MigrationStep_2_0_to_2_1::migrate(kv::migration::MigrationManager::DataGroup,
                                       kv::migration::MigrationContext&) {
  kv::migration::steps::Log(qz::CRITICAL)
      << "MigrationStep_2_0_to_2_1 migrate is not available in this build";
  return false;
}
