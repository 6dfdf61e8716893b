#include "ProjectMigration.h"

#include "StepHelpers.h"
#include "StepLog.h"

#include <HttpKit/CouchDocumentUpdater.h>
#include <HttpKit/CouchView.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzSystem/qzSystemUtils.h>

#include <algorithm>
#include <vector>

namespace kv::migration::steps {

namespace {

// The order in which a project's documents are stamped: the status last, so
// that a project reads as migrated only once all the others are.
constexpr const char* kStampOrder[] = {
    "com.3davavi:converterscripts", "com.3davavi:defaultsettings", "com.3davavi:effectivities",
    "com.3davavi:indexmapping",     "com.3davavi:scripts",         "com.3davavi:projectstatus"};

constexpr std::uint32_t kTimestampedViewTimeoutMs = 30 * 60 * 1000;
constexpr unsigned int kTimestampBatch = 5000;

Version VersionOf(const std::string& key, const qz::qzVariant::qzVariantMapImpl& document) {
  return Version(key, getStringValue(document, "version", std::string()));
}

bool AddMissingTimestamps(const MigrationContext& context, qz::http::HttpConnection& connection) {
  const MigrationParameters& parameters = context.getParameters();
  const bool* cancel = &context.getCancelMigrationBoolRef();
  std::vector<std::string> untimestamped;
  if (!qz::couch::FetchCouchDbView(connection, parameters.mCouchParameters,
                                   parameters.mProjectDbName, "global", "timestamped", nullptr,
                                   &collectUntimestampedDocument, &untimestamped, -1,
                                   kTimestampedViewTimeoutMs, cancel)) {
    Log(qz::CRITICAL) << "Fail to retrieve timestamped document list "
                      << connection.getLastErrorMsg();
    return false;
  }
  qz::couch::MultiThreadedDocumentUpdater updater(
      parameters.mCouchParameters, parameters.mProjectDbName, &addMissingTimestamp, nullptr,
      nullptr, nullptr,
      static_cast<unsigned int>(std::max(qz::qzSystemUtils::GetIdealThreadCount(), 1)),
      kTimestampBatch);
  addDocumentIds(updater, untimestamped);
  if (!updater.waitForAllUpdate(cancel)) {
    Log(qz::CRITICAL) << "Error while adding ts to cdb documents";
    return false;
  }
  return true;
}

} // namespace

bool migrateProjectDocuments(const MigrationModuleInterface& step, const ProjectStepTraits& traits,
                             const MigrationContext& context, const VersionDescriptor& versions,
                             bool generation) {
  const MigrationParameters& parameters = context.getParameters();
  const bool* cancel = &context.getCancelMigrationBoolRef();
  const Version project = versions.getVersion("KV_PROJECT_DB");
  if (!step.getSourceVersions().containsExactlySameVersion(project) &&
      !step.getTargetVersion().containsExactlySameVersion(project)) {
    Log(qz::CRITICAL) << traits.mStepName << " could not migrate project "
                      << parameters.mProjectDbName;
    return false;
  }

  qz::http::HttpConnection connection(true);
  qz::qzVariant::qzVariantMapImpl design;
  if (!getJsonMap(
          connection,
          parameters.mCouchParameters.toDesignDocumentUrl(parameters.mProjectDbName, "global", {}),
          design))
    return false;
  if (!step.getTargetVersion().containsExactlySameVersion(
          VersionOf("KV_PROJECT_DB_COUCH_DESIGN", design))) {
    Log(qz::CRITICAL) << traits.mStepName << " could not migrate project "
                      << parameters.mProjectDbName
                      << " design documents are not at a correct version";
    return false;
  }

  if (!setProjectDocumentVersion(step, traits.mStepName, project.withMaintenance(), connection,
                                 context, "com.3davavi:projectstatus")) {
    Log(qz::CRITICAL) << traits.mStepName << " fail to set project status to maintenance version";
    return false;
  }
  if (IsCancelRequested(cancel)) return false;

  if (generation) {
    qz::pg::qzPostgreConnectionParameters database = parameters.mPgParameters;
    database.mDbName = parameters.mProjectDbName;
    std::vector<const char*> scripts;
    const Version schema = versions.getVersion("KV_PROJECT_PG_GENERATION_DB");
    if (schema.getMajorAbs() == traits.mGenerationMajor &&
        schema.getMinorAbs() == traits.mGenerationMinor)
      scripts.push_back(traits.mGenerationScript);
    for (const char* path : scripts) {
      if (IsCancelRequested(cancel)) return false;
      if (!runScriptResource(context, database, path,
                             "Error while patching project postgres db " + database.mDbName + " "))
        return false;
    }
  }
  if (IsCancelRequested(cancel)) return false;

  if (!removeProjectIndexes(context)) return false;
  if (!AddMissingTimestamps(context, connection)) return false;

  const Version target = step.getTargetVersion().getVersion("KV_PROJECT_DB").withoutMaintenance();
  for (const char* id : kStampOrder) {
    if (!setProjectDocumentVersion(step, traits.mStepName, target, connection, context, id)) {
      Log(qz::CRITICAL) << traits.mStepName << " fail to change version of " << id;
      return false;
    }
  }
  return removeProjectIndexes(context);
}

bool setProjectDocumentVersion(const MigrationModuleInterface& step, const char* stepName,
                               const Version& version, qz::http::HttpConnection& connection,
                               const MigrationContext& context, const std::string& id) {
  const MigrationParameters& parameters = context.getParameters();
  const qz::Url url = parameters.mCouchParameters.toDocumentUrl(parameters.mProjectDbName, id, {});
  qz::qzVariant::qzVariantMapImpl document;
  qz::http::HttpHelpers::HttpResult result;
  if (!getJsonMap(connection, url, document, nullptr, &result)) {
    if (result.mHttpCode == 404) return true;
    Log(qz::CRITICAL) << stepName << "::setProjectDocumentVersionVersion fail to get document "
                      << id << " " << connection.getLastErrorMsg();
    return false;
  }
  const Version current = VersionOf("KV_PROJECT_DB", document);
  if (step.getSourceVersions().containsExactlySameVersion(current)) {
    document["version"] = qz::qzVariant(version.toSignedVersionString());
    if (putJsonMap(connection, url, document, 201)) return true;
    Log(qz::CRITICAL) << stepName << "::setProjectDocumentVersionVersion fail to put document "
                      << id << " " << connection.getLastErrorMsg();
    return false;
  }
  if (step.getTargetVersion().containsExactlySameVersion(current)) return true;
  Log(qz::CRITICAL) << stepName << "::setProjectDocumentVersionVersion Could not update document "
                    << id << " unexpected version";
  return false;
}

} // namespace kv::migration::steps
