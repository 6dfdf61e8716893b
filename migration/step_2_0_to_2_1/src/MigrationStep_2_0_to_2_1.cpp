// The step's version tables, the dispatch of each data group and the readers
// of the versions the stored data holds.

#include "MigrationStep_2_0_to_2_1.h"

#include "BuildFolderReader.h"
#include "StepHelpers.h"
#include "StepLog.h"
#include "StepVersionTable.h"

#include <HttpKit/HttpConnection.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>

using kv::migration::MigrationContext;
using kv::migration::MigrationManager;
using kv::migration::MigrationParameters;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;
using kv::migration::steps::Log;

namespace {

using kv::migration::steps::StepKeyVersions;

// A row holds a key, the version this step accepts and the version it produces, each as two
// numbers. KV_PROJECT_DB goes from 3.0 to 4.0 and KV_PROJECT_PG_GENERATION_DB from 2.2 to 3.0,
// while OF_FILE_PACK_VERSION stays at 3.0. Both version sets are built from this one table, so a
// changed number alters what is recognised as well as what is written. The 2.2 is repeated as a
// literal in migrateProject, and the two must agree.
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

// migrateProject walks this array from front to back and stops at the first document it cannot
// set. getProjectVersion reads the project's version from the status document alone, so with that
// one last, a failure on an earlier document cannot leave a project that was just marked for
// maintenance looking finished.
const std::array<const char*, 5> MigrationStep_2_0_to_2_1::kProjectDocumentIds = {
    "com.3davavi:converterscripts", "com.3davavi:defaultsettings", "com.3davavi:indexmapping",
    "com.3davavi:scripts", "com.3davavi:projectstatus"};

// The two sets are built independently from kKeys, and no method of this class changes them
// afterwards.
MigrationStep_2_0_to_2_1::MigrationStep_2_0_to_2_1()
    : mTargetVersions(kv::migration::steps::BuildTargetVersions(kKeys)),
      mSourceVersions(kv::migration::steps::BuildSourceVersions(kKeys)) {}

MigrationStep_2_0_to_2_1::~MigrationStep_2_0_to_2_1() = default;

// The reference points into this object, so it must not outlive the step.
const VersionDescriptor& MigrationStep_2_0_to_2_1::getTargetVersion() const {
  return mTargetVersions;
}

const VersionMultiContainer& MigrationStep_2_0_to_2_1::getSourceVersions() const {
  return mSourceVersions;
}

// Exact match against either set: KV_PROJECT_DB at 3.0 or 4.0 passes, 3.5 does not. Accepting the
// produced version as well lets a run be repeated on data that is already partly or fully
// migrated.
bool MigrationStep_2_0_to_2_1::isKnown(const Version& version) const {
  return mSourceVersions.containsExactlySameVersion(version) ||
         mTargetVersions.containsExactlySameVersion(version);
}

// The set is emptied first so that nothing read for another group survives. A group without a case
// answers false with the set empty, but a failed project or build read can leave 0.0 entries
// behind, so callers must check the result before using the set.
bool MigrationStep_2_0_to_2_1::getCurrentVersion(MigrationManager::DataGroup group,
                                                 MigrationContext& context,
                                                 VersionDescriptor& versions) {
  versions.clear();
  switch (group) {
  case MigrationManager::DG_Directory:
  case MigrationManager::DG_ProxyOrServer:
    return kv::migration::steps::getServerDatabaseVersion(*this, context, group, versions);
  case MigrationManager::DG_GenerationProject:
    return getProjectVersion(context, versions, true);
  case MigrationManager::DG_StaticProject:
    return getProjectVersion(context, versions, false);
  case MigrationManager::DG_Build:
    return getBuildVersion(context, versions);
  default:
    return false;
  }
}

// The two server groups share one patch routine and differ only in the group and script passed to
// it. The project and build branches read the current versions themselves, so getCurrentVersion
// need not be called before this.
bool MigrationStep_2_0_to_2_1::migrate(MigrationManager::DataGroup group,
                                       MigrationContext& context) {
  switch (group) {
  case MigrationManager::DG_Directory:
    return kv::migration::steps::patchServerDatabase(
        *this, context, group, "#/migration_2.0_2.1/directory/pg_directory_patch.sql");
  case MigrationManager::DG_ProxyOrServer:
    return kv::migration::steps::patchServerDatabase(
        *this, context, group, "#/migration_2.0_2.1/proxy/pg_proxyorserver_patch.sql");
  case MigrationManager::DG_GenerationProject:
    return migrateProject(context, true);
  case MigrationManager::DG_StaticProject:
    return migrateProject(context, false);
  case MigrationManager::DG_Build:
    return migrateBuild(context);
  default:
    return false;
  }
}

bool MigrationStep_2_0_to_2_1::getProjectVersion(const MigrationContext& context,
                                                 VersionDescriptor& versions,
                                                 bool generation) const {
  const MigrationParameters& parameters = context.getParameters();
  if (parameters.mProjectDbName.empty() || parameters.mDataFolder.empty()) {
    Log(qz::WARNING) << "MigrationStep_2_0_to_2_1 getProjectVersion invalid parameters";
    return false;
  }
  // Placeholder until the status document has been read; if that read fails, 0.0 stays in the set
  // and the method answers false.
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  qz::http::HttpConnection connection(true);
  qz::qzVariant::qzVariantMapImpl status;
  if (!kv::migration::steps::getJsonMap(
          connection,
          parameters.mCouchParameters.toDocumentUrl(parameters.mProjectDbName,
                                                    "com.3davavi:projectstatus", {}),
          status))
    return false;
  versions.addOrReplaceVersion(Version(
      "KV_PROJECT_DB", kv::migration::steps::getStringValue(status, "version", std::string())));
  // A static project is described by its status document alone, so its PostgreSQL database is not
  // queried.
  if (!generation) return true;
  versions.addOrReplaceVersion(Version("KV_PROJECT_PG_GENERATION_DB", 0, 0));
  return kv::migration::steps::getPgSchemaVersion(*this, context, parameters.mProjectDbName,
                                                  "KV_PROJECT_PG_GENERATION_DB",
                                                  "MetadataGeneration", versions);
}

bool MigrationStep_2_0_to_2_1::getBuildVersion(const MigrationContext& context,
                                               VersionDescriptor& versions) const {
  const MigrationParameters& parameters = context.getParameters();
  if (parameters.mBuildId.empty() || parameters.mDataFolder.empty()) {
    Log(qz::WARNING) << "MigrationStep_2_0_to_2_1 getBuildVersion invalid parameters";
    return false;
  }
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  // A copy, because the database name is replaced by the build id and the run's shared parameters
  // must keep their own.
  qz::pg::qzPostgreConnectionParameters database = parameters.mPgParameters;
  database.mDbName = parameters.mBuildId;
  Version stored;
  Version comment;
  if (!kv::migration::steps::readBuildDatabaseVersions(context, database, stored, comment))
    return false;
  // A comment without a known version (none, or no "buildversion" in it)
  // leaves the build unreadable: its state cannot be told.
  if (!isKnown(comment) || !isKnown(stored)) return false;
  // The property and the comment agree only when a version change was completed. With 4.0 in one
  // and 3.0 in the other, the build is reported at the property's version in maintenance form,
  // which marks it as unfinished rather than up to date.
  versions.addOrReplaceVersion(comment == stored ? stored : stored.withMaintenance());

  const kv::migration::steps::BuildFolderVersions files = kv::migration::steps::ReadBuildFolder(
      parameters.mDataFolder + "/builds/" + parameters.mBuildId, true);
  // A folder without a dump is no error: the set then simply gets no version from a dump.
  if (files.mHasDump) versions.addOrReplaceVersion(files.mDump);
  // No step changes a server build's visibility files: read as a version,
  // they would keep a build that later steps migrated from being up to date.
  kv::migration::steps::addPreferredVersion(*this, files.mPacks, versions);
  return true;
}
