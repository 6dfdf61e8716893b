/*
 * Tells which data versions a data group holds. One table yields both the accepted and the
 * produced version set, and getCurrentVersion clears the caller's set and hands it to the reader
 * of the requested group. The readers take their versions from CouchDB documents, PostgreSQL
 * databases or a package's folder. Several of them first enter 0.0 under a key and replace it once
 * a real version has been read, so the set must not be taken as an answer when a reader returns
 * false.
 */
#include "MigrationStep_2_1_to_2_2.h"

#include "BuildFolderReader.h"
#include "StepHelpers.h"
#include "StepLog.h"
#include "StepVersionTable.h"

#include <HttpKit/HttpConnection.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>

using kv::migration::MigrationContext;
using kv::migration::MigrationManager;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;
using kv::migration::steps::Log;

namespace {

using kv::migration::steps::StepKeyVersions;

// Each row is a key, its source major and minor, then its target major and minor. KV_PROJECT_DB
// goes from 4.0 to 5.0, while a row such as OF_FILE_PACK_VERSION, 3.0 on both sides, names data
// whose version this step leaves alone.
constexpr StepKeyVersions kKeys[] = {
    {"OF_FILE_PACK_VERSION", 3, 0, 3, 0},
    {"OF_GEOMETRIC_DBCACHE_VERSION", 2, 0, 2, 0},
    {"OF_VISIBLERS_FILE_VERSION", 2, 0, 2, 0},
    {"OF_CACHE_INTEGRITY_VERSION", 3, 0, 3, 0},
    {"QZ_PG_DUMP_VERSION", 2, 0, 2, 0},
    {"KV_PROJECT_DB", 4, 0, 5, 0},
    {"KV_PROJECT_DB_COUCH_DESIGN", 2, 0, 3, 0},
    {"KV_PROJECT_PG_GENERATION_DB", 3, 0, 4, 0},
    {"KV_ASSET_DB", 1, 0, 2, 0},
    {"KV_DIRECTORY_DB", 4, 0, 5, 0},
    {"KV_PROXYADMINISTRATION_DB", 4, 0, 5, 0},
    {"KV_DIRECTORY_FRONT_END", 1, 0, 1, 0},
};

// The key is the caller's choice because the same "version" member counts as
// KV_PROJECT_DB_COUCH_DESIGN in a design document and as KV_PROJECT_DB in the project status
// document.
Version VersionMember(const std::string& key, const qz::qzVariant::qzVariantMapImpl& document) {
  return Version(key, kv::migration::steps::getStringValue(document, "version", std::string()));
}

} // namespace

MigrationStep_2_1_to_2_2::MigrationStep_2_1_to_2_2()
    : mTargetVersions(kv::migration::steps::BuildTargetVersions(kKeys)),
      mSourceVersions(kv::migration::steps::BuildSourceVersions(kKeys)) {}

MigrationStep_2_1_to_2_2::~MigrationStep_2_1_to_2_2() = default;

const VersionDescriptor& MigrationStep_2_1_to_2_2::getTargetVersion() const {
  return mTargetVersions;
}

const VersionMultiContainer& MigrationStep_2_1_to_2_2::getSourceVersions() const {
  return mSourceVersions;
}

bool MigrationStep_2_1_to_2_2::getCurrentVersion(MigrationManager::DataGroup group,
                                                 MigrationContext& context,
                                                 VersionDescriptor& versions) {
  // Done before the group is looked at, so a group without a reader answers false with an empty
  // set, not with the versions of an earlier call.
  versions.clear();
  switch (group) {
  case MigrationManager::DG_Directory:
  case MigrationManager::DG_ProxyOrServer:
    return kv::migration::steps::getServerDatabaseVersion(*this, context, group, versions);
  // Both project groups share one reader; the flag adds the PostgreSQL generation schema, which is
  // not asked of a static project.
  case MigrationManager::DG_GenerationProject:
    return getProjectVersion(context, versions, true);
  case MigrationManager::DG_StaticProject:
    return getProjectVersion(context, versions, false);
  case MigrationManager::DG_Build:
    return getBuildVersion(context, versions);
  case MigrationManager::DG_AssetDesignCouchDb:
    return getAssetDesignCouchDbVersion(context, versions);
  case MigrationManager::DG_ParcelaDirectory:
    return getParcelaDirectoryVersion(context, versions);
  case MigrationManager::DG_ProjectDesignCouchDb:
    return getProjectDesignCouchDbVersion(context, versions);
  default:
    return false;
  }
}

bool MigrationStep_2_1_to_2_2::getProjectVersion(const MigrationContext& context,
                                                 VersionDescriptor& versions,
                                                 bool generation) const {
  const kv::migration::MigrationParameters& parameters = context.getParameters();
  if (parameters.mProjectDbName.empty() || parameters.mDataFolder.empty()) {
    Log(qz::WARNING) << "MigrationStep_2_1_to_2_2 getProjectVersion invalid parameters";
    return false;
  }
  // Stands for "not read yet". The early returns below leave it in place, so the key is present
  // but holds no real version after a failure.
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  qz::http::HttpConnection connection(true);
  qz::qzVariant::qzVariantMapImpl document;
  // The "global" design document has to be at the produced version, 3.0 in the table above. With
  // it still at 2.0 the method answers false and KV_PROJECT_DB stays at 0.0.
  if (!kv::migration::steps::getJsonMap(
          connection,
          parameters.mCouchParameters.toDesignDocumentUrl(parameters.mProjectDbName, "global", {}),
          document))
    return false;
  // A project is read only once its design documents are migrated.
  if (!mTargetVersions.containsExactlySameVersion(
          VersionMember("KV_PROJECT_DB_COUCH_DESIGN", document)))
    return false;
  if (!kv::migration::steps::getJsonMap(
          connection,
          parameters.mCouchParameters.toDocumentUrl(parameters.mProjectDbName,
                                                    "com.3davavi:projectstatus", {}),
          document))
    return false;
  versions.addOrReplaceVersion(VersionMember("KV_PROJECT_DB", document));
  // A static project is complete at this point. For a generation project the schema's version is
  // needed as well, and failing to read it fails the whole call although KV_PROJECT_DB is already
  // filled in.
  if (!generation) return true;
  versions.addOrReplaceVersion(Version("KV_PROJECT_PG_GENERATION_DB", 0, 0));
  return kv::migration::steps::getPgSchemaVersion(*this, context, parameters.mProjectDbName,
                                                  "KV_PROJECT_PG_GENERATION_DB",
                                                  "MetadataGeneration", versions);
}

bool MigrationStep_2_1_to_2_2::getProjectDesignCouchDbVersion(const MigrationContext& context,
                                                              VersionDescriptor& versions) const {
  const kv::migration::MigrationParameters& parameters = context.getParameters();
  if (parameters.mProjectDbName.empty()) {
    Log(qz::WARNING) << "MigrationStep_2_1_to_2_2 getProjectDesignCouchDbVersion invalid parameters";
    return false;
  }
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB_COUCH_DESIGN", 0, 0));
  qz::http::HttpConnection connection(true);
  // All four documents share one key, so the set can show one version for them. The loop stops at
  // the first that is not at the target: "global" at 3.0 and "conf" at 2.0 gives 2.0, and 3.0
  // comes out only if every document that could be read is at 3.0.
  for (const char* design : {"global", "conf", "filters", "projectdocument"}) {
    qz::qzVariant::qzVariantMapImpl document;
    // A design document that cannot be read is passed over and does not count against the others.
    // If none can be read, the key keeps 0.0 and the method still answers true.
    if (!kv::migration::steps::getJsonMap(
            connection,
            parameters.mCouchParameters.toDesignDocumentUrl(parameters.mProjectDbName, design, {}),
            document))
      continue;
    const Version version = VersionMember("KV_PROJECT_DB_COUCH_DESIGN", document);
    versions.addOrReplaceVersion(version);
    // Has to come after the version is stored: going on would let a later document at the target
    // overwrite the one that still needs migrating.
    if (!mTargetVersions.containsExactlySameVersion(version)) break;
  }
  return true;
}

bool MigrationStep_2_1_to_2_2::getAssetDesignCouchDbVersion(const MigrationContext& context,
                                                            VersionDescriptor& versions) const {
  return kv::migration::steps::readAssetDesignVersion(context, versions);
}

bool MigrationStep_2_1_to_2_2::getBuildVersion(const MigrationContext& context,
                                               VersionDescriptor& versions) const {
  // No step changes a server build's visibility files: read as a version,
  // they would keep a build that later steps migrated from being up to date.
  return kv::migration::steps::readServerBuildVersion(
      *this, context, "MigrationStep_2_1_to_2_2",
      kv::migration::steps::BuildPropertiesForm::KeyValueRows,
      kv::migration::steps::ServerBuildVisibility::NotRead, versions);
}

// A package carries KV_PROJECT_DB twice, in its database and in its document pack. Both values are
// gathered as candidates and one of them is entered in the result, beside the visibility and pack
// versions found in the folder.
bool MigrationStep_2_1_to_2_2::getParcelaDirectoryVersion(const MigrationContext& context,
                                                          VersionDescriptor& versions) const {
  const kv::migration::MigrationParameters& parameters = context.getParameters();
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  if (!kv::migration::steps::readBuildDatabaseVersion(*this, context, parameters.mPgParameters,
                                                      false, versions))
    return false;
  VersionMultiContainer database;
  database.addVersion(versions.getVersion("KV_PROJECT_DB"));
  // The database's version now waits among the candidates. Resetting the key keeps it from passing
  // for the package's version if reading the pack fails below.
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  versions.addOrReplaceVersion(Version("OF_VISIBLERS_FILE_VERSION", 0, 0));
  const kv::migration::steps::BuildFolderVersions files =
      kv::migration::steps::ReadBuildFolder(parameters.mDataFolder, false);
  kv::migration::steps::addPreferredVersion(*this, files.mVisibility, versions);
  kv::migration::steps::addPreferredVersion(*this, files.mPacks, versions);
  // Adds the pack's version to the candidates. A run that stopped after replacing the pack leaves
  // 5.0 here and 4.0 in the database, and with both at hand the package still counts as 4.0.
  if (!readDocumentPackVersion(parameters.mDataFolder + "/data.cdb", database)) return false;
  // The package is at the accepted version when its database or its pack is.
  kv::migration::steps::addPreferredVersion(*this, database, versions);
  return true;
}
