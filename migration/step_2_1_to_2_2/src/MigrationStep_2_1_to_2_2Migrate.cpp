// The migration of each data group from 2.1 to 2.2 but builds and packages:
// the dispatch, the directory and proxy script patches, the design documents
// of the asset and project databases, and projects.

#include "MigrationStep_2_1_to_2_2.h"

#include "ProjectMigration.h"
#include "StepHelpers.h"
#include "StepLog.h"

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <JsonKit/Json2Variant.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>

using kv::migration::MigrationContext;
using kv::migration::MigrationManager;
using kv::migration::MigrationParameters;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::steps::Log;
using qz::http::HttpHelpers;

namespace {

constexpr const char* kAssetDesign = "#/migration_2.1_2.2/assetcdb/asset_global.json";
constexpr const char* kProjectDesign = "#/migration_2.1_2.2/prjcdb/prj_global.json";

// The generation schema is patched from 3.0.
constexpr kv::migration::steps::ProjectStepTraits kProjectStep = {
    "MigrationStep_2_1_to_2_2", "#/migration_2.1_2.2/postgres/pg_project_db.sql", 3, 0};

// A design document of the module's resources, parsed; false with the line
// that says which.
bool LoadDesignResource(const char* path, qz::qzVariant::qzVariantMapImpl& document) {
  // Both callers load the resource before their first PUT or DELETE, so an absent or malformed one
  // fails the migration with the databases untouched.
  std::string text;
  if (!kv::migration::steps::loadScriptResource(path, text)) return false;
  if (!qz::json::Json2Variant::Convert(text.data(), text.size(), document)) {
    Log(qz::CRITICAL) << "Invalid resource resource " << path;
    return false;
  }
  return true;
}

} // namespace

// Each case hands the context to the code for that group and returns its result unchanged; nothing
// is carried from one group to the next.
bool MigrationStep_2_1_to_2_2::migrate(MigrationManager::DataGroup group,
                                       MigrationContext& context) {
  switch (group) {
  case MigrationManager::DG_Directory:
    return kv::migration::steps::patchServerDatabase(
        *this, context, group, "#/migration_2.1_2.2/directory/pg_directory_patch.sql");
  case MigrationManager::DG_ProxyOrServer:
    return kv::migration::steps::patchServerDatabase(
        *this, context, group, "#/migration_2.1_2.2/proxy/pg_proxyorserver_patch.sql");
  case MigrationManager::DG_GenerationProject:
    // Only the first flag has an effect: migrateProject leaves its last parameter unnamed, so
    // static projects are simply those with generation false.
    return migrateProject(context, true, false);
  case MigrationManager::DG_StaticProject:
    return migrateProject(context, false, true);
  case MigrationManager::DG_Build:
    return migrateBuild(context);
  case MigrationManager::DG_AssetDesignCouchDb:
    return migrateAssetDesignCouchDb(context);
  case MigrationManager::DG_ParcelaDirectory:
    return migrateParcelaDirectory(context);
  case MigrationManager::DG_ProjectDesignCouchDb:
    return migrateProjectDesignCouchDb(context);
  // A group without a case here counts as a failure, not as nothing to do.
  default:
    return false;
  }
}

// Removes a design document from the project database, whichever migration calls it. CouchDB
// deletes a document only when given its current revision, hence the GET before the DELETE.
bool MigrationStep_2_1_to_2_2::deleteDesignDocument(const std::string& name,
                                                    qz::http::HttpConnection& connection,
                                                    const MigrationContext& context) const {
  const MigrationParameters& parameters = context.getParameters();
  qz::Url url = parameters.mCouchParameters.toDesignDocumentUrl(parameters.mProjectDbName, name, {});
  qz::qzVariant::qzVariantMapImpl document;
  HttpHelpers::HttpResult result;
  if (!kv::migration::steps::getJsonMap(connection, url, document, nullptr, &result)) {
    // An absent document is already the wanted result. This lets a migration that stopped halfway
    // run again, and lets the asset and project migrations both remove "filters" in either order.
    if (result.mHttpCode == 404) return true;
    Log(qz::CRITICAL) << "Fail to delete document '" << name << "' : GET error "
                      << connection.getLastErrorMsg();
    return false;
  }
  // The revision travels as a query parameter of the same URL. If the document changes between the
  // two requests, CouchDB answers with a conflict and the deletion fails rather than dropping the
  // newer content.
  url.editUrlParameters().emplace_back(
      "rev", kv::migration::steps::getStringValue(document, "_rev", std::string()));
  if (!HttpHelpers::HttpDelete(connection, url)) {
    Log(qz::CRITICAL) << "Fail to delete document '" << name << "' : DELETE error "
                      << connection.getLastErrorMsg();
    return false;
  }
  return true;
}

// Everything that can fail without a trace, reading the stored design and loading the new one,
// comes first; then the old filter is deleted, and the new design is written last.
bool MigrationStep_2_1_to_2_2::migrateAssetDesignCouchDb(const MigrationContext& context) const {
  qz::http::HttpConnection connection(true);
  const qz::Url url = kv::migration::steps::assetDesignUrl(context);
  qz::qzVariant::qzVariantMapImpl stored;
  // A 404 is a failure here, unlike in migrateProjectDesignCouchDb: the asset design must already
  // exist to be replaced.
  if (!kv::migration::steps::getJsonMap(connection, url, stored)) return false;
  qz::qzVariant::qzVariantMapImpl design;
  if (!LoadDesignResource(kAssetDesign, design)) return false;
  // The old replication filter lives in the project database, whose own
  // design migration would remove it too.
  if (!deleteDesignDocument("filters", connection, context)) return false;
  // CouchDB refuses to overwrite a document without its current revision. Only that field is taken
  // over; the rest of the stored design is replaced by the resource.
  if (const auto rev = stored.find("_rev"); rev != stored.end()) design["_rev"] = rev->second;
  if (!kv::migration::steps::putJsonMap(connection, url, design, 201)) {
    Log(qz::CRITICAL) << "Fail to update document _design/global " << connection.getLastErrorMsg();
    return false;
  }
  return true;
}

bool MigrationStep_2_1_to_2_2::migrateProjectDesignCouchDb(const MigrationContext& context) const {
  const MigrationParameters& parameters = context.getParameters();
  // The name is part of every design document URL built below, so an empty one is refused before
  // any request is sent.
  if (parameters.mProjectDbName.empty()) {
    Log(qz::WARNING) << "MigrationStep_2_1_to_2_2 migrateProjectDesignCouchDb invalid parameters";
    return false;
  }
  qz::http::HttpConnection connection(true);
  qz::qzVariant::qzVariantMapImpl design;
  if (!LoadDesignResource(kProjectDesign, design)) return false;
  const qz::Url url =
      parameters.mCouchParameters.toDesignDocumentUrl(parameters.mProjectDbName, "global", {});
  qz::qzVariant::qzVariantMapImpl stored;
  HttpHelpers::HttpResult result;
  // Three outcomes: a stored design gives its revision to the new one, a 404 leaves design without
  // a revision so that the PUT creates it, and any other error stops before anything is written.
  if (kv::migration::steps::getJsonMap(connection, url, stored, nullptr, &result)) {
    if (const auto rev = stored.find("_rev"); rev != stored.end()) design["_rev"] = rev->second;
  } else if (result.mHttpCode != 404) {
    Log(qz::WARNING) << "Fail to retrieve document _design/global " << connection.getLastErrorMsg();
    return false;
  }
  if (!kv::migration::steps::putJsonMap(connection, url, design, 201)) {
    Log(qz::CRITICAL) << "Fail to update document _design/global " << connection.getLastErrorMsg();
    return false;
  }
  // The old designs go only once the new global one is stored, so an earlier failure leaves them
  // in place. The first failed deletion ends the loop; a new run passes over those already gone,
  // since a 404 counts as deleted.
  for (const char* old : {"conf", "projectdocument", "filters"})
    if (!deleteDesignDocument(old, connection, context)) return false;
  return true;
}

// The same flag selects which current version is read and how the documents are migrated, so both
// calls must receive the same value.
bool MigrationStep_2_1_to_2_2::migrateProject(const MigrationContext& context, bool generation,
                                              bool) const {
  VersionDescriptor versions;
  // Without the current versions the shared migration has no starting point, so nothing is touched
  // when they cannot be read.
  if (!getProjectVersion(context, versions, generation)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  return kv::migration::steps::migrateProjectDocuments(*this, kProjectStep, context, versions,
                                                       generation);
}

// Takes the step name from kProjectStep, the same record migrateProject passes on, so both go by
// one name.
bool MigrationStep_2_1_to_2_2::setProjectDocumentVersionVersion(
    const Version& version, qz::http::HttpConnection& connection, const MigrationContext& context,
    const std::string& id) const {
  return kv::migration::steps::setProjectDocumentVersion(*this, kProjectStep.mStepName, version,
                                                         connection, context, id);
}
