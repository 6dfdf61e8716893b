// The migration of projects from 2.2 to 3.0: the version of their asset
// databases' design, their CouchDB documents, search indexes and, for
// generation projects, the generation database.

#include "MigrationStep_2_2_to_3_0.h"

#include "ProjectMigration.h"
#include "StepHelpers.h"
#include "StepLog.h"

#include <HttpKit/HttpConnection.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>

using kv::migration::MigrationContext;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::steps::Log;

namespace {

// The generation database is patched from 4.0 (to 5.0). The asset design
// lines carry the class name they have always carried, which log readers
// look for.
constexpr kv::migration::steps::ProjectStepTraits kProjectStep = {
    "MigrationStep_2_2_to_3_0", "#/migration_2.2_3.0/postgres/pg_project_db.sql", 4, 0};

} // namespace

bool MigrationStep_2_2_to_3_0::getAssetDesignVersion(const MigrationContext& context,
                                                     VersionDescriptor& current) const {
  return kv::migration::steps::readAssetDesignVersion(context, current);
}

// Moves the version in the asset design document from source to target by fetching the document,
// changing one field and storing it again.
bool MigrationStep_2_2_to_3_0::migrateAssetDesignCouchDb(const MigrationContext& context) const {
  const Version target = mTargetVersions.getVersion("KV_ASSET_DB").withoutMaintenance();
  qz::http::HttpConnection connection(true);
  const qz::Url url = kv::migration::steps::assetDesignUrl(context);
  qz::qzVariant::qzVariantMapImpl document;
  if (!fetchJsonMap(connection, url, document)) return false;
  const Version stored("KV_ASSET_DB", getMapString(document, "version", std::string()));
  // The stored version decides between three outcomes: a source version is rewritten, a target
  // version succeeds without a write, so a repeated run does no harm, and anything else is an
  // error.
  if (mSourceVersions.containsExactlySameVersion(stored)) {
    // Only this field changes and the whole fetched map is sent back. CouchDB needs the current
    // _rev in an update, so building a fresh document here would get a conflict instead of 201,
    // its status for a stored document.
    document["version"] = qz::qzVariant(target.toSignedVersionString());
    if (storeJsonMap(connection, url, document, 201)) return true;
    Log(qz::CRITICAL) << "MigrationStep_2_2_to_2_3::setProjectDocumentVersionVersion fail to put "
                         "document _assets/global "
                      << connection.getLastErrorMsg();
    return false;
  }
  if (mTargetVersions.containsExactlySameVersion(stored)) return true;
  Log(qz::CRITICAL) << "MigrationStep_2_2_to_2_3::migrateAssetDesignCouchDb Could not update "
                       "document _assets/global unexpected version";
  return false;
}

// Reads the project's version first, since migrateProjectDocuments works from it, and stops if it
// can't be read. isGeneration goes to both calls, so the version read and the conversion treat the
// project as the same kind. The unnamed last flag has no effect in this step.
bool MigrationStep_2_2_to_3_0::migrateProject(const MigrationContext& context, bool isGeneration,
                                              bool) const {
  VersionDescriptor versions;
  if (!getProjectVersion(context, versions, isGeneration)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  return kv::migration::steps::migrateProjectDocuments(*this, kProjectStep, context, versions,
                                                       isGeneration);
}

// Passes the step name from kProjectStep, the same traits migrateProject hands over, so both paths
// give the shared helpers one name.
bool MigrationStep_2_2_to_3_0::setProjectDocumentVersionVersion(
    const Version& version, qz::http::HttpConnection& connection, const MigrationContext& context,
    const std::string& id) const {
  return kv::migration::steps::setProjectDocumentVersion(*this, kProjectStep.mStepName, version,
                                                         connection, context, id);
}
