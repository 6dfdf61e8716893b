/*
 * Holds the tables of versions the step accepts and produces, and routes each data group to the
 * method that reads its stored versions or migrates it. Both switches cover the same seven groups,
 * so a group added to one needs its counterpart in the other. The remaining methods forward to
 * shared functions in `kv::migration::steps`; those that depend on the step's versions pass
 * `*this` along. Neither switch keeps anything from one call for the other, so the two entry
 * points share only the version sets built in the constructor.
 */
#include "MigrationStep_2_2_to_3_0.h"

#include "StepHelpers.h"
#include "StepVersionTable.h"

using kv::migration::MigrationContext;
using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;
using kv::migration::steps::StepVersion;

namespace {

// The build order of each set matters only when an insertion fails: the
// sources keep what came before it, the targets nothing.
constexpr StepVersion kAccepted[] = {
    {"OF_FILE_PACK_VERSION", 3, 0},
    {"OF_GEOMETRIC_DBCACHE_VERSION", 2, 0},
    {"OF_VISIBLERS_FILE_VERSION", 2, 0},
    {"OF_CACHE_INTEGRITY_VERSION", 3, 0},
    {"QZ_PG_DUMP_VERSION", 2, 0},
    {"KV_PROJECT_DB", 5, 0},
    {"KV_PROJECT_DB_COUCH_DESIGN", 3, 0},
    {"KV_PROJECT_PG_GENERATION_DB", 4, 0},
    {"KV_ASSET_DB", 2, 0},
    {"KV_DIRECTORY_DB", 5, 0},
    {"KV_PROXYADMINISTRATION_DB", 5, 0},
    {"KV_DIRECTORY_FRONT_END", 1, 0},
};

// Keys whose number differs from the accepted table are the ones whose data the step raises, such
// as "KV_PROJECT_DB" from 5.0 to 6.0. Where both tables agree, as for "KV_ASSET_DB" at 2.0, the
// number cannot tell data before the step from data after it. "KV_LOCAL_BUILD_CACHE_VERSION"
// stands only here, so no source version exists for it. The "KV_PROJECT_DB" entry is also what
// migrateCouchDbDump stamps into documents and the pack settings, so changing it changes written
// data.
constexpr StepVersion kProduced[] = {
    {"OF_FILE_PACK_VERSION", 3, 0},
    {"OF_GEOMETRIC_DBCACHE_VERSION", 4, 0},
    {"OF_VISIBLERS_FILE_VERSION", 3, 0},
    {"OF_CACHE_INTEGRITY_VERSION", 4, 0},
    {"KV_LOCAL_BUILD_CACHE_VERSION", 5, 0},
    {"QZ_PG_DUMP_VERSION", 2, 0},
    {"KV_PROJECT_DB", 6, 0},
    {"KV_PROJECT_DB_COUCH_DESIGN", 3, 0},
    {"KV_PROJECT_PG_GENERATION_DB", 5, 0},
    {"KV_ASSET_DB", 2, 0},
    {"KV_DIRECTORY_DB", 6, 0},
    {"KV_PROXYADMINISTRATION_DB", 6, 0},
    {"KV_DIRECTORY_FRONT_END", 1, 0},
};

} // namespace

MigrationStep_2_2_to_3_0::MigrationStep_2_2_to_3_0()
    : mTargetVersions(kv::migration::steps::BuildTargetVersions(kProduced)),
      mSourceVersions(kv::migration::steps::BuildSourceVersions(kAccepted)) {}

MigrationStep_2_2_to_3_0::~MigrationStep_2_2_to_3_0() = default;

// The reference points into this object and is valid only while the step lives.
const VersionDescriptor& MigrationStep_2_2_to_3_0::getTargetVersion() const {
  return mTargetVersions;
}

const VersionMultiContainer& MigrationStep_2_2_to_3_0::getSourceVersions() const {
  return mSourceVersions;
}

bool MigrationStep_2_2_to_3_0::getCurrentVersion(MigrationManager::DataGroup group,
                                                 MigrationContext& context,
                                                 VersionDescriptor& current) {
  // Clearing before the switch means that an unknown group also leaves an empty descriptor, not
  // the entries of an earlier call.
  current.clear();
  switch (group) {
  case MigrationManager::DG_Directory:
    // Database, key and schema must match those in migrate for the same group; otherwise the
    // version reported here would not be the one that decides whether the patch runs.
    return getSchemaVersion(context, "LumerisDirectory", "KV_DIRECTORY_DB", "Directory", current);
  case MigrationManager::DG_ProxyOrServer:
    return getSchemaVersion(context, "LumerisProxy", "KV_PROXYADMINISTRATION_DB",
                            "ProxyAdministration", current);
  case MigrationManager::DG_GenerationProject:
    // The flag adds the generation database's version to the project's own; a static project is
    // read without it.
    return getProjectVersion(context, current, true);
  case MigrationManager::DG_StaticProject:
    return getProjectVersion(context, current, false);
  case MigrationManager::DG_Build:
    return getBuildVersion(context, current);
  case MigrationManager::DG_ParcelaDirectory:
    return getParcelaDirectoryVersion(context, current);
  case MigrationManager::DG_AssetDesignCouchDb:
    return getAssetDesignVersion(context, current);
  default:
    // An unknown group gets the same answer as a failed read, with no log line from here.
    return false;
  }
}

bool MigrationStep_2_2_to_3_0::migrate(MigrationManager::DataGroup group,
                                       MigrationContext& context) {
  switch (group) {
  case MigrationManager::DG_Directory:
    // The stored version decides whether the script runs: at 5.0, which is in kAccepted, it does;
    // at 6.0 the call answers true without running it, so a repeated migration does not patch
    // twice.
    return patchDatabase(context, "LumerisDirectory", "KV_DIRECTORY_DB", "Directory",
                         "#/migration_2.2_3.0/directory/pg_directory_patch.sql");
  case MigrationManager::DG_ProxyOrServer:
    return patchDatabase(context, "LumerisProxy", "KV_PROXYADMINISTRATION_DB",
                         "ProxyAdministration",
                         "#/migration_2.2_3.0/proxy/pg_proxyorserver_patch.sql");
  case MigrationManager::DG_ParcelaDirectory:
    // The one branch that changes the object: it refills the configuration documents list, which
    // is why migrate cannot be const.
    return migrateParcelaDirectory(context);
  case MigrationManager::DG_GenerationProject:
    // The flags are `isGeneration`, then `isStatic`, and exactly one is set in each of the two
    // project cases. Both are plain bools, so the compiler would not notice a swap.
    return migrateProject(context, true, false);
  case MigrationManager::DG_StaticProject:
    return migrateProject(context, false, true);
  case MigrationManager::DG_Build:
    return migrateBuild(context);
  case MigrationManager::DG_AssetDesignCouchDb:
    return migrateAssetDesignCouchDb(context);
  default:
    return false;
  }
}

bool MigrationStep_2_2_to_3_0::patchDatabase(const MigrationContext& context,
                                             const std::string& databaseName,
                                             const std::string& versionKey,
                                             const std::string& schemaName,
                                             const std::string& resourceName) const {
  return kv::migration::steps::patchDatabaseWithScript(*this, context, databaseName, versionKey,
                                                       schemaName, resourceName);
}

bool MigrationStep_2_2_to_3_0::getSchemaVersion(const MigrationContext& context,
                                                const std::string& databaseName,
                                                const std::string& versionKey,
                                                const std::string& schemaName,
                                                VersionDescriptor& current) const {
  return kv::migration::steps::getPgSchemaVersion(*this, context, databaseName, versionKey,
                                                  schemaName, current);
}

bool MigrationStep_2_2_to_3_0::getBuildDatabaseVersion(
    const MigrationContext& context, const qz::pg::qzPostgreConnectionParameters& database,
    bool checkDescription, VersionDescriptor& current) const {
  return kv::migration::steps::readBuildDatabaseVersion(*this, context, database, checkDescription,
                                                        current);
}

// For example, with candidates 6.0 and 5.0 of "KV_PROJECT_DB", 5.0 is reported in either order
// because the step accepts it, so partly migrated data still counts as a source. With 6.0 and 4.0,
// neither is accepted and 4.0 wins, as 6.0 is a produced version.
void MigrationStep_2_2_to_3_0::pickCurrentVersion(const VersionMultiContainer& candidates,
                                                  VersionDescriptor& current) const {
  kv::migration::steps::addPreferredVersion(*this, candidates, current);
}

bool MigrationStep_2_2_to_3_0::fetchJsonMap(qz::http::HttpConnection& connection,
                                            const qz::Url& url,
                                            qz::qzVariant::qzVariantMapImpl& document,
                                            qz::http::HttpHelpers::HttpResult* result,
                                            const qz::http::HttpHelpers::tParameters* parameters,
                                            const qz::http::HttpHelpers::tHeaders* headers,
                                            const bool* cancel, const std::string* body,
                                            bool jsonBody) {
  // The shared function takes `cancel` before `result`, unlike this method, so the arguments are
  // reordered here.
  return kv::migration::steps::getJsonMap(connection, url, document, cancel, result, parameters,
                                          headers, body, jsonBody);
}

// `expectedStatus` holds 0 to 255: 201 passes unchanged, but 404 would arrive as 148.
bool MigrationStep_2_2_to_3_0::storeJsonMap(qz::http::HttpConnection& connection,
                                            const qz::Url& url,
                                            const qz::qzVariant::qzVariantMapImpl& document,
                                            std::uint8_t expectedStatus,
                                            qz::http::HttpHelpers::HttpResult* result,
                                            const qz::http::HttpHelpers::tParameters* parameters,
                                            const qz::http::HttpHelpers::tHeaders* headers,
                                            const bool* cancel) {
  return kv::migration::steps::putJsonMap(connection, url, document, expectedStatus, result,
                                          parameters, headers, cancel);
}

// `fallback` stands in for an absent member only; a member that is present but empty yields the
// empty text.
std::string MigrationStep_2_2_to_3_0::getMapString(const qz::qzVariant::qzVariantMapImpl& map,
                                                   const std::string& key,
                                                   const std::string& fallback) {
  return kv::migration::steps::getStringValue(map, key, fallback);
}
