// The migration of generation and static projects from 2.0 to 2.1: the
// maintenance mark, the generation schema's patch, the removal of the
// project's search indexes and the new version of its project documents.

#include "MigrationStep_2_0_to_2_1.h"

#include "StepHelpers.h"
#include "StepLog.h"

#include <HttpKit/HttpConnection.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>

#include <vector>

using kv::migration::MigrationContext;
using kv::migration::MigrationParameters;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::steps::Log;

namespace {

constexpr const char* kProjectScript = "#/migration_2.0_2.1/postgres/pg_project_db.sql";

} // namespace

// Order matters here: the maintenance mark comes first, then the schema patch and the index
// removal, and the final version last. A failure or a cancel in between returns false without
// undoing earlier steps, and the next run starts again from the versions it reads.
bool MigrationStep_2_0_to_2_1::migrateProject(const MigrationContext& context,
                                              bool generation) const {
  const MigrationParameters& parameters = context.getParameters();
  // Kept as a pointer to the context's flag so that each check below sees its present value, not a
  // copy taken at the start.
  const bool* cancel = &context.getCancelMigrationBoolRef();
  VersionDescriptor versions;
  if (!getProjectVersion(context, versions, generation)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  const Version project = versions.getVersion("KV_PROJECT_DB");
  if (!isKnown(project)) {
    Log(qz::CRITICAL) << "MigrationStep_2_0_to_2_1 could not migrate project "
                      << parameters.mProjectDbName;
    return false;
  }

  qz::http::HttpConnection connection(true);
  // A status already at the produced version is left unchanged and counts as success, so no
  // maintenance mark is written in that case.
  if (!setProjectDocumentVersionVersion(project.withMaintenance(), connection, context,
                                        "com.3davavi:projectstatus")) {
    Log(qz::CRITICAL)
        << "MigrationStep_2_0_to_2_1 fail to set project status to maintenance version";
    return false;
  }
  if (kv::migration::IsCancelRequested(cancel)) return false;

  if (generation) {
    // The patch runs only on the 2.0 schema (2.2); it sets 3.0 itself, so a
    // second run leaves the schema alone.
    std::vector<const char*> scripts;
    if (versions.getVersion("KV_PROJECT_PG_GENERATION_DB").isEqualTo(2, 2))
      scripts.push_back(kProjectScript);
    qz::pg::qzPostgreConnectionParameters database = parameters.mPgParameters;
    database.mDbName = parameters.mProjectDbName;
    for (const char* path : scripts) {
      // Leaving the loop is enough, since the check after this block turns the cancel into a false
      // result.
      if (kv::migration::IsCancelRequested(cancel)) break;
      if (!kv::migration::steps::runScriptResource(
              context, database, path,
              "Error while patching project postgres db " + database.mDbName + " "))
        return false;
    }
  }
  if (kv::migration::IsCancelRequested(cancel)) return false;

  // Done before any document gets the final version, so a failure here cannot mark the project as
  // migrated.
  if (!kv::migration::steps::removeProjectIndexes(context)) return false;

  const Version target = mTargetVersions.getVersion("KV_PROJECT_DB").withoutMaintenance();
  for (const char* id : kProjectDocumentIds) {
    if (!setProjectDocumentVersionVersion(target, connection, context, id)) {
      Log(qz::CRITICAL) << "MigrationStep_2_0_to_2_1 fail to change version of " << id;
      return false;
    }
  }
  return true;
}

// Reads the document afresh on each call and decides by its own version, not the project's. In a
// repeated run, documents already at 4.0 are skipped while one still at 3.0 is written.
bool MigrationStep_2_0_to_2_1::setProjectDocumentVersionVersion(
    const Version& version, qz::http::HttpConnection& connection, const MigrationContext& context,
    const std::string& id) const {
  const MigrationParameters& parameters = context.getParameters();
  const qz::Url url = parameters.mCouchParameters.toDocumentUrl(parameters.mProjectDbName, id, {});
  qz::qzVariant::qzVariantMapImpl document;
  if (!kv::migration::steps::getJsonMap(connection, url, document)) return false;
  const Version current(
      "KV_PROJECT_DB", kv::migration::steps::getStringValue(document, "version", std::string()));
  // The status document is read here a second time after its maintenance mark, so the accepted
  // versions have to match that form too, or the last write of migrateProject would be refused.
  if (mSourceVersions.containsExactlySameVersion(current)) {
    // The body keeps the "_rev" just read: a document changed meanwhile is
    // refused rather than overwritten.
    document["version"] = qz::qzVariant(version.toSignedVersionString());
    // Only 201, the HTTP answer for a created revision, is passed as the expected status.
    return kv::migration::steps::putJsonMap(connection, url, document, 201);
  }
  // Nothing was written: true if the document is already at a produced version, false for a
  // version this step does not know.
  return mTargetVersions.containsExactlySameVersion(current);
}
