// The migration of each data group from 2.1 to 2.2 but builds and packages:
// the dispatch, the directory and proxy script patches, the design documents
// of the asset and project databases, and projects.

#include "MigrationStep_2_1_to_2_2.h"

#include "StepHelpers.h"
#include "StepLog.h"

#include <HttpKit/CouchDocumentUpdater.h>
#include <HttpKit/CouchView.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <JsonKit/Json2Variant.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantListImpl.h>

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
constexpr const char* kProjectScript = "#/migration_2.1_2.2/postgres/pg_project_db.sql";

// The order in which a project's documents are stamped: the status last, so
// that a project reads as migrated only once all the others are.
constexpr const char* kStampOrder[] = {
    "com.3davavi:converterscripts", "com.3davavi:defaultsettings", "com.3davavi:effectivities",
    "com.3davavi:indexmapping",     "com.3davavi:scripts",         "com.3davavi:projectstatus"};

constexpr std::uint32_t kTimestampedViewTimeoutMs = 30 * 60 * 1000;
constexpr unsigned int kTimestampBatch = 5000;

Version VersionOf(const std::string& key, const qz::qzVariant::qzVariantMapImpl& document) {
  return Version(key, kv::migration::steps::getStringValue(document, "version", std::string()));
}

// A design document of the module's resources, parsed; false with the line
// that says which.
bool LoadDesignResource(const char* path, qz::qzVariant::qzVariantMapImpl& document) {
  std::string text;
  if (!qz::rc::GetResource(path, text)) {
    Log(qz::CRITICAL) << "Fail to load resource " << path;
    return false;
  }
  if (!qz::json::Json2Variant::Convert(text.data(), text.size(), document)) {
    Log(qz::CRITICAL) << "Invalid resource resource " << path;
    return false;
  }
  return true;
}

} // namespace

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
  default:
    return false;
  }
}

bool MigrationStep_2_1_to_2_2::deleteDesignDocument(const std::string& name,
                                                    qz::http::HttpConnection& connection,
                                                    const MigrationContext& context) const {
  const MigrationParameters& parameters = context.getParameters();
  qz::Url url = parameters.mCouchParameters.toDesignDocumentUrl(parameters.mProjectDbName, name, {});
  qz::qzVariant::qzVariantMapImpl document;
  HttpHelpers::HttpResult result;
  if (!kv::migration::steps::getJsonMap(connection, url, document, nullptr, &result)) {
    if (result.mHttpCode == 404) return true;
    Log(qz::CRITICAL) << "Fail to delete document '" << name << "' : GET error "
                      << connection.getLastErrorMsg();
    return false;
  }
  url.editUrlParameters().emplace_back(
      "rev", kv::migration::steps::getStringValue(document, "_rev", std::string()));
  if (!HttpHelpers::HttpDelete(connection, url)) {
    Log(qz::CRITICAL) << "Fail to delete document '" << name << "' : DELETE error "
                      << connection.getLastErrorMsg();
    return false;
  }
  return true;
}

bool MigrationStep_2_1_to_2_2::migrateAssetDesignCouchDb(const MigrationContext& context) const {
  const MigrationParameters& parameters = context.getParameters();
  qz::http::HttpConnection connection(true);
  const qz::Url url = parameters.mCouchParameters.toDesignDocumentUrl(
      parameters.mProjectDbName + "_assets", "global", {});
  qz::qzVariant::qzVariantMapImpl stored;
  if (!kv::migration::steps::getJsonMap(connection, url, stored)) return false;
  qz::qzVariant::qzVariantMapImpl design;
  if (!LoadDesignResource(kAssetDesign, design)) return false;
  // The old replication filter lives in the project database, whose own
  // design migration would remove it too.
  if (!deleteDesignDocument("filters", connection, context)) return false;
  if (const auto rev = stored.find("_rev"); rev != stored.end()) design["_rev"] = rev->second;
  if (!kv::migration::steps::putJsonMap(connection, url, design, 201)) {
    Log(qz::CRITICAL) << "Fail to update document _design/global " << connection.getLastErrorMsg();
    return false;
  }
  return true;
}

bool MigrationStep_2_1_to_2_2::migrateProjectDesignCouchDb(const MigrationContext& context) const {
  const MigrationParameters& parameters = context.getParameters();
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
  for (const char* old : {"conf", "projectdocument", "filters"})
    if (!deleteDesignDocument(old, connection, context)) return false;
  return true;
}

bool MigrationStep_2_1_to_2_2::migrateProject(const MigrationContext& context, bool generation,
                                              bool) const {
  const MigrationParameters& parameters = context.getParameters();
  const bool* cancel = &context.getCancelMigrationBoolRef();
  VersionDescriptor versions;
  if (!getProjectVersion(context, versions, generation)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  const Version project = versions.getVersion("KV_PROJECT_DB");
  if (!mSourceVersions.containsExactlySameVersion(project) &&
      !mTargetVersions.containsExactlySameVersion(project)) {
    Log(qz::CRITICAL) << "MigrationStep_2_1_to_2_2 could not migrate project "
                      << parameters.mProjectDbName;
    return false;
  }

  qz::http::HttpConnection connection(true);
  qz::qzVariant::qzVariantMapImpl design;
  if (!kv::migration::steps::getJsonMap(
          connection,
          parameters.mCouchParameters.toDesignDocumentUrl(parameters.mProjectDbName, "global", {}),
          design))
    return false;
  if (!mTargetVersions.containsExactlySameVersion(VersionOf("KV_PROJECT_DB_COUCH_DESIGN", design))) {
    Log(qz::CRITICAL) << "MigrationStep_2_1_to_2_2 could not migrate project "
                      << parameters.mProjectDbName
                      << " design documents are not at a correct version";
    return false;
  }

  if (!setProjectDocumentVersionVersion(project.withMaintenance(), connection, context,
                                        "com.3davavi:projectstatus")) {
    Log(qz::CRITICAL)
        << "MigrationStep_2_1_to_2_2 fail to set project status to maintenance version";
    return false;
  }
  if (kv::migration::IsCancelRequested(cancel)) return false;

  if (generation) {
    qz::pg::qzPostgreConnectionParameters database = parameters.mPgParameters;
    database.mDbName = parameters.mProjectDbName;
    std::vector<const char*> scripts;
    const Version schema = versions.getVersion("KV_PROJECT_PG_GENERATION_DB");
    if (schema.getMajorAbs() == 3 && schema.getMinorAbs() == 0) scripts.push_back(kProjectScript);
    for (const char* path : scripts) {
      if (kv::migration::IsCancelRequested(cancel)) break;
      if (!kv::migration::steps::runScriptResource(
              context, database, path,
              "Error while patching project postgres db " + database.mDbName + " "))
        return false;
    }
    if (kv::migration::IsCancelRequested(cancel)) return false;
  }
  if (kv::migration::IsCancelRequested(cancel)) return false;

  if (!kv::migration::steps::removeProjectIndexes(context)) return false;

  std::vector<std::string> untimestamped;
  if (!qz::couch::FetchCouchDbView(connection, parameters.mCouchParameters,
                                   parameters.mProjectDbName, "global", "timestamped", nullptr,
                                   &kv::migration::steps::collectUntimestampedDocument,
                                   &untimestamped, -1, kTimestampedViewTimeoutMs, cancel)) {
    Log(qz::CRITICAL) << "Fail to retrieve timestamped document list "
                      << connection.getLastErrorMsg();
    return false;
  }
  {
    qz::couch::MultiThreadedDocumentUpdater updater(
        parameters.mCouchParameters, parameters.mProjectDbName,
        &kv::migration::steps::addMissingTimestamp, nullptr, nullptr, nullptr,
        static_cast<unsigned int>(std::max(qz::qzSystemUtils::GetIdealThreadCount(), 1)),
        kTimestampBatch);
    kv::migration::steps::addDocumentIds(updater, untimestamped);
    if (!updater.waitForAllUpdate(cancel)) {
      Log(qz::CRITICAL) << "Error while adding ts to cdb documents";
      return false;
    }
  }

  const Version target = mTargetVersions.getVersion("KV_PROJECT_DB").withoutMaintenance();
  for (const char* id : kStampOrder) {
    if (!setProjectDocumentVersionVersion(target, connection, context, id)) {
      Log(qz::CRITICAL) << "MigrationStep_2_1_to_2_2 fail to change version of " << id;
      return false;
    }
  }
  return kv::migration::steps::removeProjectIndexes(context);
}

bool MigrationStep_2_1_to_2_2::setProjectDocumentVersionVersion(
    const Version& version, qz::http::HttpConnection& connection, const MigrationContext& context,
    const std::string& id) const {
  const MigrationParameters& parameters = context.getParameters();
  const qz::Url url = parameters.mCouchParameters.toDocumentUrl(parameters.mProjectDbName, id, {});
  qz::qzVariant::qzVariantMapImpl document;
  HttpHelpers::HttpResult result;
  if (!kv::migration::steps::getJsonMap(connection, url, document, nullptr, &result)) {
    if (result.mHttpCode == 404) return true;
    Log(qz::CRITICAL)
        << "MigrationStep_2_1_to_2_2::setProjectDocumentVersionVersion fail to get document " << id
        << " " << connection.getLastErrorMsg();
    return false;
  }
  const Version current = VersionOf("KV_PROJECT_DB", document);
  if (mSourceVersions.containsExactlySameVersion(current)) {
    document["version"] = qz::qzVariant(version.toSignedVersionString());
    if (kv::migration::steps::putJsonMap(connection, url, document, 201)) return true;
    Log(qz::CRITICAL)
        << "MigrationStep_2_1_to_2_2::setProjectDocumentVersionVersion fail to put document " << id
        << " " << connection.getLastErrorMsg();
    return false;
  }
  if (mTargetVersions.containsExactlySameVersion(current)) return true;
  Log(qz::CRITICAL)
      << "MigrationStep_2_1_to_2_2::setProjectDocumentVersionVersion Could not update document "
      << id << " unexpected version";
  return false;
}
