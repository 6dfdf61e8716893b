#include "MigrationStep_3_0_to_3_1.h"

#include "StepHelpers.h"
#include "StepLog.h"
#include "StepVersionTable.h"

#include <HttpKit/HttpConnection.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzSystem/qzDirUtils.h>

using kv::migration::MigrationContext;
using kv::migration::MigrationManager;
using kv::migration::MigrationParameters;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;
using kv::migration::steps::Log;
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
  case MigrationManager::DG_GenerationProject:
  case MigrationManager::DG_StaticProject:
    return true;
  case MigrationManager::DG_Build:
    Log(qz::CRITICAL) << "There are still some builds and projects left on the server. The "
                         "migration cannot be performed.";
    Log(qz::CRITICAL) << "To avoid data loss, we ask you to explicitly delete these projects, and "
                         "perform the migration only afterwards.";
    Log(qz::CRITICAL) << "If you wish to keep these projects, please export parcelas and import "
                         "the parcelas once the migration is done.";
    return false;
  case MigrationManager::DG_AssetDesignCouchDb:
    return migrateAssetDesignCouchDb(context);
  case MigrationManager::DG_ParcelaDirectory:
    return migrateParcelaDirectory(context);
  default:
    return false;
  }
}

bool MigrationStep_3_0_to_3_1::migrateAssetDesignCouchDb(const MigrationContext& context) const {
  const MigrationParameters& parameters = context.getParameters();
  const Version target = mTargetVersions.getVersion("KV_ASSET_DB").withoutMaintenance();
  qz::http::HttpConnection connection(true);
  const qz::Url url = parameters.mCouchParameters.toDesignDocumentUrl(
      parameters.mProjectDbName + "_assets", "global", {});
  qz::qzVariant::qzVariantMapImpl document;
  if (!kv::migration::steps::getJsonMap(connection, url, document)) return false;
  const Version stored(
      "KV_ASSET_DB", kv::migration::steps::getStringValue(document, "version", std::string()));
  if (mSourceVersions.containsExactlySameVersion(stored)) {
    document["version"] = qz::qzVariant(target.toSignedVersionString());
    if (!kv::migration::steps::putJsonMap(connection, url, document, 201)) {
      Log(qz::CRITICAL) << "MigrationStep_2_2_to_2_3::setProjectDocumentVersionVersion fail to "
                           "put document _assets/global "
                        << connection.getLastErrorMsg();
      return false;
    }
    return true;
  }
  if (!mTargetVersions.containsExactlySameVersion(stored)) {
    Log(qz::CRITICAL) << "MigrationStep_2_2_to_2_3::migrateAssetDesignCouchDb Could not update "
                         "document _assets/global unexpected version";
    return false;
  }
  return true;
}

bool MigrationStep_3_0_to_3_1::migrateParcelaDirectory(const MigrationContext& context) const {
  if (!migrateBuildProperties(context)) return false;
  const std::string folder = context.getParameters().mDataFolder;
  const std::string dump = folder + "/data.cdb";
  const std::string work = folder + "/data.cdb.bak";
  if (!migrateCouchDbDump(dump, work)) {
    qz::qzDirUtils::RemoveFileUtf8(work);
    return false;
  }
  // One rename over the old file: the folder holds one complete dump
  // whatever happens.
  if (!kv::migration::steps::replacePack(work, dump)) return false;
  if (!ReuploadInstances(context)) return false;
  return GenerateDynamicLowdef(context);
}
