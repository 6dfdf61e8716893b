#include "StepHelpers.h"

#include "BuildFolderReader.h"
#include "StepLog.h"

#include <HttpKit/CouchDocumentUpdater.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzVariantListImpl.h>

#include <filesystem>

namespace kv::migration::steps {

namespace {

qz::pg::qzPostgreConnectionParameters WithDatabase(const MigrationContext& context,
                                                   const std::string& dbName) {
  qz::pg::qzPostgreConnectionParameters parameters = context.getParameters().mPgParameters;
  parameters.mDbName = dbName;
  return parameters;
}

} // namespace

bool getPgSchemaVersion(const MigrationModuleInterface&, const MigrationContext& context,
                        const std::string& dbName, const std::string& key,
                        const std::string& schema, VersionDescriptor& versions) {
  versions.addOrReplaceVersion(Version(key, 0, 0));
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                           WithDatabase(context, dbName),
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  if (!query.execSynchronous(
          "SELECT 1 FROM pg_class INNER JOIN pg_namespace ON(pg_class.relnamespace=pg_namespace.oid) "
          "WHERE pg_class.relname='Version' AND nspname = " +
          qz::pg::ToQuottedAndEscapedString(schema) + ";"))
    return false;
  if (query.getResult().getRowCount() != 1) return true;
  if (!query.execSynchronous("SELECT major, minor FROM " + qz::pg::ToQuotedIdentifier(schema) +
                             ".\"Version\""))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  if (result.getRowCount() != 1) return false;
  versions.addOrReplaceVersion(
      Version(key, result.getValueAsInt32(0, 0), result.getValueAsInt32(0, 1)));
  return true;
}

bool patchDatabaseWithScript(const MigrationModuleInterface& step, const MigrationContext& context,
                             const std::string& dbName, const std::string& key,
                             const std::string& schema, const std::string& resourcePath) {
  VersionDescriptor versions;
  if (!getPgSchemaVersion(step, context, dbName, key, schema, versions)) {
    Log(qz::CRITICAL) << "Could not retrieve current version";
    return false;
  }
  if (!step.getSourceVersions().containsExactlySameVersion(versions.getVersion(key))) return true;
  return runScriptResource(context, WithDatabase(context, dbName), resourcePath,
                           "Error while patching " + key + " ");
}

bool loadScriptResource(const std::string& resourcePath, std::string& script) {
  if (qz::rc::GetResource(resourcePath.c_str(), script)) return true;
  Log(qz::CRITICAL) << "Fail to load resource " << resourcePath;
  return false;
}

bool runScriptResource(const MigrationContext& context,
                       const qz::pg::qzPostgreConnectionParameters& parameters,
                       const std::string& resourcePath, const std::string& errorPrefix) {
  std::string script;
  if (!loadScriptResource(resourcePath, script)) return false;
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), parameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    Log(qz::CRITICAL) << "Could not open postgres connection " << locker.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  if (!query.execSynchronous(script)) {
    Log(qz::CRITICAL) << errorPrefix << query.getLastErrorMsg();
    return false;
  }
  return true;
}

bool reloadBuildProperties(const MigrationContext& context) {
  const MigrationParameters& parameters = context.getParameters();
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), parameters.mPgParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  if (!locker.isConnectionValid() ||
      !query.execSynchronous(
          "SELECT property_name,property_value from \"ZeRirAro\".\"BuildProperties\";")) {
    Log(qz::CRITICAL) << "Error while patching KV_PROJECT_DB of parcela "
                      << (locker.isConnectionValid() ? query.getLastErrorMsg() : locker.getLastError());
    return false;
  }
  if (!parameters.mBuildProperties) return true;
  qz::qzVariant::qzVariantMapImpl& properties = *parameters.mBuildProperties;
  properties.clear();
  const qz::pg::qzPostgreResult& result = query.getResult();
  for (int row = 0; row < result.getRowCount(); ++row)
    properties[result.getValueAsText(row, 0)] = qz::qzVariant(result.getValueAsText(row, 1));
  return true;
}

void addPreferredVersion(const MigrationModuleInterface& step, const VersionMultiContainer& set,
                         VersionDescriptor& versions) {
  if (set.empty()) return;
  for (const Version& version : set) {
    if (step.getSourceVersions().containsExactlySameVersion(version)) {
      versions.addOrReplaceVersion(version);
      return;
    }
  }
  for (const Version& version : set) {
    if (!step.getTargetVersion().containsExactlySameVersion(version)) {
      versions.addOrReplaceVersion(version);
      return;
    }
  }
  versions.addOrReplaceVersion(*set.begin());
}

bool getJsonMap(qz::http::HttpConnection& connection, const qz::Url& url,
                qz::qzVariant::qzVariantMapImpl& map, const bool* cancel,
                qz::http::HttpHelpers::HttpResult* result,
                const qz::http::HttpHelpers::tParameters* parameters,
                const qz::http::HttpHelpers::tHeaders* headers, const std::string* body,
                bool jsonBody) {
  std::string text;
  const bool received = qz::http::HttpHelpers::HttpGetJson(connection, url, text, result, parameters,
                                                           headers, cancel, body, jsonBody);
  if (!received || IsCancelRequested(cancel)) return false;
  map.clear();
  return text.empty() || qz::json::Json2Variant::Convert(text.data(), text.size(), map);
}

namespace {

struct ServerDatabase {
  const char* mDbName;
  const char* mKey;
  const char* mSchema;
};

const ServerDatabase* FindServerDatabase(MigrationManager::DataGroup group) {
  static constexpr ServerDatabase kDirectory{"LumerisDirectory", "KV_DIRECTORY_DB", "Directory"};
  static constexpr ServerDatabase kProxy{"LumerisProxy", "KV_PROXYADMINISTRATION_DB",
                                         "ProxyAdministration"};
  if (group == MigrationManager::DG_Directory) return &kDirectory;
  if (group == MigrationManager::DG_ProxyOrServer) return &kProxy;
  return nullptr;
}

} // namespace

bool getServerDatabaseVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                              MigrationManager::DataGroup group, VersionDescriptor& versions) {
  const ServerDatabase* database = FindServerDatabase(group);
  return database && getPgSchemaVersion(step, context, database->mDbName, database->mKey,
                                        database->mSchema, versions);
}

bool patchServerDatabase(const MigrationModuleInterface& step, const MigrationContext& context,
                         MigrationManager::DataGroup group, const std::string& resourcePath) {
  const ServerDatabase* database = FindServerDatabase(group);
  return database && patchDatabaseWithScript(step, context, database->mDbName, database->mKey,
                                             database->mSchema, resourcePath);
}

qz::Url assetDesignUrl(const MigrationContext& context) {
  const MigrationParameters& parameters = context.getParameters();
  return parameters.mCouchParameters.toDesignDocumentUrl(parameters.mProjectDbName + "_assets",
                                                         "global", {});
}

bool readAssetDesignVersion(const MigrationContext& context, VersionDescriptor& versions) {
  versions.addOrReplaceVersion(Version("KV_ASSET_DB", 0, 0));
  qz::http::HttpConnection connection(true);
  qz::qzVariant::qzVariantMapImpl document;
  if (!getJsonMap(connection, assetDesignUrl(context), document)) return false;
  versions.addOrReplaceVersion(
      Version("KV_ASSET_DB", getStringValue(document, "version", std::string())));
  return true;
}

bool removeProjectIndexes(const MigrationContext& context) {
  const MigrationParameters& parameters = context.getParameters();
  qz::http::HttpConnection connection(true);
  for (const std::string& name :
       {parameters.mProjectDbName, parameters.mProjectDbName + "_assets"}) {
    for (const qz::Url& url : {parameters.mElasticParameters.toUrl("_river", name, {}),
                               parameters.mElasticParameters.toUrl(name, {})}) {
      qz::http::HttpHelpers::HttpResult result;
      qz::http::HttpHelpers::HttpDelete(connection, url, &result);
      if (result.mHttpCode != 200 && result.mHttpCode != 404) {
        Log(qz::CRITICAL) << "Fail to remove index " << name;
        return false;
      }
    }
  }
  return true;
}

bool readBuildDatabaseVersions(const MigrationContext& context,
                               const qz::pg::qzPostgreConnectionParameters& parameters,
                               Version& stored, Version& comment,
                               BuildPropertiesForm form) {
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), parameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  query.setDebugLoggingEnabled(false);
  const char* const property =
      form == BuildPropertiesForm::KeyValueRows
          ? "SELECT 1, property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
            "property_name='buildversion' UNION \t\t\t"
          : "SELECT 1, jsondata->>'buildversion' FROM \"ZeRirAro\".\"BuildProperties\" UNION ";
  if (!query.execSynchronous(std::string(property) +
                             "SELECT 2, description FROM pg_database LEFT "
                             "JOIN pg_shdescription ON(pg_database.oid=pg_shdescription.objoid) "
                             "WHERE pg_database.datname=current_database()"))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  bool haveStored = false;
  std::string text;
  for (int row = 0; row < result.getRowCount(); ++row) {
    const std::int32_t kind = result.getValueAsInt32(row, 0);
    if (kind == 1) {
      stored = Version("KV_PROJECT_DB", result.getValueAsText(row, 1));
      haveStored = true;
    } else if (kind == 2) {
      text = result.getValueAsText(row, 1);
    }
  }
  if (!haveStored) return false;
  qz::qzVariant::qzVariantMapImpl map;
  std::string version;
  if (!text.empty() && qz::json::Json2Variant::Convert(text.data(), text.size(), map))
    version = getStringValue(map, "buildversion", std::string());
  comment = Version("KV_PROJECT_DB", version);
  return true;
}

bool dumpBuildDatabase(const qz::pg::qzPostgreConnectionParameters& database,
                       const std::string& buildFolderUtf8) {
  constexpr std::int32_t kLzmaDevice = 259;
  constexpr std::int32_t kLevel = 9;
  qz::qzDirUtils::RemoveFileUtf8(buildFolderUtf8 + "/dump.pg");
  if (qz::pg::qzPostgreDump::dumpDb({"Metadata", "ZeRirAro"}, database, kLzmaDevice, kLevel,
                                    buildFolderUtf8 + "/data.pg", 0, 0))
    return true;
  Log(qz::CRITICAL) << "dump of pg schema failed";
  return false;
}

bool readBuildDatabaseVersion(const MigrationModuleInterface&, const MigrationContext& context,
                              const qz::pg::qzPostgreConnectionParameters& parameters,
                              bool useComment, VersionDescriptor& versions,
                              BuildPropertiesForm form) {
  Version stored;
  Version comment;
  if (!readBuildDatabaseVersions(context, parameters, stored, comment, form)) return false;
  if (!useComment) comment = stored;
  versions.addOrReplaceVersion(comment == stored ? stored : stored.withMaintenance());
  return true;
}

bool readCouchProjectVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                             VersionDescriptor& versions) {
  const MigrationParameters& parameters = context.getParameters();
  const qz::couch::CouchConnectionParameters& couch = parameters.mCouchParameters;
  qz::http::HttpConnectionLocker connection(&context.editHttpConnectionPool(), couch);
  if (connection == nullptr) return false;
  qz::qzVariant::qzVariantMapImpl document;
  if (!getJsonMap(*connection, couch.toDesignDocumentUrl(parameters.mProjectDbName, "global", {}),
                  document))
    return false;
  // The project's version is read there only once its design documents
  // carry the design the step produces.
  if (!step.getTargetVersion().containsExactlySameVersion(Version(
          "KV_PROJECT_DB_COUCH_DESIGN", getStringValue(document, "version", std::string()))))
    return false;
  if (!getJsonMap(*connection,
                  couch.toDocumentUrl(parameters.mProjectDbName, "com.3davavi:projectstatus", {}),
                  document))
    return false;
  versions.addOrReplaceVersion(
      Version("KV_PROJECT_DB", getStringValue(document, "version", std::string())));
  return true;
}

bool readServerBuildVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                            const std::string& logName, BuildPropertiesForm form,
                            ServerBuildVisibility visibility, VersionDescriptor& versions) {
  const MigrationParameters& parameters = context.getParameters();
  if (parameters.mBuildId.empty() || parameters.mDataFolder.empty()) {
    Log(qz::WARNING) << logName << " getBuildVersion invalid parameters";
    return false;
  }
  const bool readVisibility = visibility == ServerBuildVisibility::Read;
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  if (readVisibility) versions.addOrReplaceVersion(Version("OF_VISIBLERS_FILE_VERSION", 0, 0));
  qz::pg::qzPostgreConnectionParameters database = parameters.mPgParameters;
  database.mDbName = parameters.mBuildId;
  if (!readBuildDatabaseVersion(step, context, database, true, versions, form)) return false;
  const BuildFolderVersions files =
      ReadBuildFolder(parameters.mDataFolder + "/builds/" + parameters.mBuildId, true);
  if (files.mHasDump) versions.addOrReplaceVersion(files.mDump);
  if (readVisibility) addPreferredVersion(step, files.mVisibility, versions);
  addPreferredVersion(step, files.mPacks, versions);
  return true;
}

bool putJsonMap(qz::http::HttpConnection& connection, const qz::Url& url,
                const qz::qzVariant::qzVariantMapImpl& map, std::uint8_t expectedCode,
                qz::http::HttpHelpers::HttpResult* result,
                const qz::http::HttpHelpers::tParameters* parameters,
                const qz::http::HttpHelpers::tHeaders* headers, const bool* cancel) {
  std::string text;
  if (!qz::json::Json2Variant::Convert(map, text, false)) return false;
  return qz::http::HttpHelpers::HttpPutJson(connection, url, text.data(), text.size(), expectedCode,
                                            result, parameters, headers, cancel);
}

std::string getStringValue(const qz::qzVariant::qzVariantMapImpl& map, const std::string& key,
                           const std::string& fallback) {
  const auto found = map.find(key);
  if (found == map.end()) return fallback;
  if (found->second.getType() == qz::qzVariant::STRING) return found->second.getString();
  return found->second.toString();
}

void addDocumentIds(qz::couch::MultiThreadedDocumentUpdater& updater,
                    const std::vector<std::string>& ids) {
  updater.queueDocumentIds(ids);
}

bool addMissingTimestamp(qz::qzVariant::qzVariantMapImpl& document, void*, void*) {
  if (document.contains("ts")) return false;
  document["ts"] = qz::qzVariant(std::int64_t(0));
  return true;
}

bool collectUntimestampedDocument(const std::string& id, qz::qzVariant&, qz::qzVariant& value,
                                  void* ids) {
  if (value.getType() != qz::qzVariant::LIST || value.getList().size() != 2) {
    Log(qz::CRITICAL) << "Malformed 'timestamped' view result";
    return false;
  }
  const qz::qzVariant& ts = value.getList()[1];
  if (ts.isNull() || ts.toInteger() < 0) static_cast<std::vector<std::string>*>(ids)->push_back(id);
  return true;
}

bool isDestinationTheSource(const std::string& sourceUtf8, const std::string& destinationUtf8) {
  std::error_code notThere;
  if (!std::filesystem::equivalent(sourceUtf8, destinationUtf8, notThere)) return false;
  Log(qz::CRITICAL) << "DumpCouchDb : Destination is the source file " << destinationUtf8;
  return true;
}

bool replacePack(const std::string& rewrittenUtf8, const std::string& packUtf8) {
  std::string error;
  if (qz::qzDirUtils::RenameFileUtf8(rewrittenUtf8, packUtf8, &error)) return true;
  Log(qz::CRITICAL) << "Could not put " << rewrittenUtf8 << " in place of " << packUtf8 << ": "
                    << error;
  return false;
}

bool setBuildVersion(const MigrationModuleInterface&,
                     const qz::pg::qzPostgreConnectionParameters& parameters,
                     const Version& version, const MigrationContext& context,
                     bool generateComment) {
  if (!version.isVersionValid()) return false;
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), parameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  std::string sql = "UPDATE \"ZeRirAro\".\"BuildProperties\" SET property_value=" +
                    qz::pg::ToQuottedAndEscapedString(version.toSignedVersionString()) +
                    " WHERE property_name='buildversion';";
  if (generateComment) sql += "SELECT \"Metadata\".generateDbComment();";
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  if (!locker.isConnectionValid() || !query.execSynchronous(sql)) {
    Log(qz::WARNING) << "Fail to update build version "
                     << (locker.isConnectionValid() ? query.getLastErrorMsg()
                                                    : locker.getLastError());
    return false;
  }
  return true;
}

} // namespace kv::migration::steps
