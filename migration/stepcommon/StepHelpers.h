#pragma once

// Operations every migration step module carries: reading and patching the
// "Version" table of a schema, build versions, and JSON documents of CouchDB.
// They run on the step's thread; addMissingTimestamp also runs on the
// workers of a document updater. Failures answer false with the log lines
// said below.

#include <HttpKit/HttpHelpers.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/VersionDescriptor.h>
#include <MigrationEngine/VersionMultiContainer.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::couch {
class MultiThreadedDocumentUpdater;
}
namespace qz::http {
class HttpConnection;
}
namespace qz::pg {
struct qzPostgreConnectionParameters;
}
namespace qz {
class Url;
}

namespace kv::migration {
class MigrationContext;
class MigrationModuleInterface;
} // namespace kv::migration

namespace kv::migration::steps {

/// Stores `key` at 0.0, then the (major, minor) row of schema's "Version"
/// table of database `dbName` on the run's server. True with 0.0 when the
/// schema has no such table; false without a connection, on a failed query
/// or when the table does not hold exactly one row.
bool getPgSchemaVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                        const std::string& dbName, const std::string& key,
                        const std::string& schema, VersionDescriptor& versions);

/// Runs the script resource on database `dbName` when its schema version is
/// one the step accepts; true without change otherwise.
bool patchDatabaseWithScript(const MigrationModuleInterface& step, const MigrationContext& context,
                             const std::string& dbName, const std::string& key,
                             const std::string& schema, const std::string& resourcePath);

/// The text of a script resource; false with CRITICAL "Fail to load
/// resource " + path when none of that name is registered.
bool loadScriptResource(const std::string& resourcePath, std::string& script);

/// Loads a script resource and runs it whole on a connection locked for
/// `parameters`. False with CRITICAL "Fail to load resource " + path, "Could
/// not open postgres connection " + the lock's error, or `errorPrefix` + the
/// server's error text.
bool runScriptResource(const MigrationContext& context,
                       const qz::pg::qzPostgreConnectionParameters& parameters,
                       const std::string& resourcePath, const std::string& errorPrefix);

/// Reads a package's build properties back into the run's map (when it has
/// one), replacing what it held; false, the map kept, with CRITICAL "Error
/// while patching KV_PROJECT_DB of parcela " + the server's error.
bool reloadBuildProperties(const MigrationContext& context);

/// Puts into `versions` the version of `set` that matters to the step: the
/// first accepted one, else the first that is not produced, else the first.
void addPreferredVersion(const MigrationModuleInterface& step, const VersionMultiContainer& set,
                         VersionDescriptor& versions);

/// GETs a JSON object into `map` (cleared); an empty body is an empty map.
/// A cancel flag found set when the request returns answers false. The
/// other arguments go to the request as they are (a null body sends none).
bool getJsonMap(qz::http::HttpConnection& connection, const qz::Url& url,
                qz::qzVariant::qzVariantMapImpl& map, const bool* cancel = nullptr,
                qz::http::HttpHelpers::HttpResult* result = nullptr,
                const qz::http::HttpHelpers::tParameters* parameters = nullptr,
                const qz::http::HttpHelpers::tHeaders* headers = nullptr,
                const std::string* body = nullptr, bool jsonBody = true);

/// `getPgSchemaVersion` of the group's server database: "Directory" of
/// "LumerisDirectory" under "KV_DIRECTORY_DB" for DG_Directory,
/// "ProxyAdministration" of "LumerisProxy" under "KV_PROXYADMINISTRATION_DB"
/// for DG_ProxyOrServer; false for any other group.
bool getServerDatabaseVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                              MigrationManager::DataGroup group, VersionDescriptor& versions);

/// `patchDatabaseWithScript` of the group's server database (as above) with
/// the step's script resource; false for any other group.
bool patchServerDatabase(const MigrationModuleInterface& step, const MigrationContext& context,
                         MigrationManager::DataGroup group, const std::string& resourcePath);

/// The design document "global" of the project's asset database (the
/// project database's name + "_assets").
qz::Url assetDesignUrl(const MigrationContext& context);

/// Stores "KV_ASSET_DB" at 0.0, then the "version" of the asset database's
/// design document (a missing member reads 0.0), on a connection of its
/// own. False, without a line, when the document cannot be read or is no
/// JSON object.
bool readAssetDesignVersion(const MigrationContext& context, VersionDescriptor& versions);

/// Deletes the search-server rivers and indexes of the project and of its
/// assets ("_river/<name>", then "<name>", for the project database's name
/// and that name + "_assets"); an answer of 404 counts as removed. False
/// with CRITICAL "Fail to remove index " + name on any other answer.
bool removeProjectIndexes(const MigrationContext& context);

/// How a build database keeps its build properties: one row per property
/// (property_name, property_value) up to data version 3.0, one JSON document
/// (column jsondata) from 3.1 on.
enum class BuildPropertiesForm { KeyValueRows, JsonDocument };

/// The two readings of a build database's version: its "buildversion"
/// property (`stored`) and the "buildversion" member of the database comment
/// (`comment`, 0.0 when the comment is empty, not JSON or lacks it). False
/// without a connection, on a failed query (a database whose properties are
/// in the other form among them) or without the property.
bool readBuildDatabaseVersions(const MigrationContext& context,
                               const qz::pg::qzPostgreConnectionParameters& parameters,
                               Version& stored, Version& comment,
                               BuildPropertiesForm form = BuildPropertiesForm::KeyValueRows);

/// Replaces the dump of a build: deletes the folder's older "dump.pg" (a
/// missing one is no failure) and writes the "Metadata" and "ZeRirAro"
/// schemas of `database` as "data.pg", LZMA level 9. False with CRITICAL
/// "dump of pg schema failed" when it cannot be written.
bool dumpBuildDatabase(const qz::pg::qzPostgreConnectionParameters& database,
                       const std::string& buildFolderUtf8);

/// "KV_PROJECT_DB" of a build database: its "buildversion" property, in
/// maintenance form when `useComment` and the database comment's
/// "buildversion" differs from it.
bool readBuildDatabaseVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                              const qz::pg::qzPostgreConnectionParameters& parameters,
                              bool useComment, VersionDescriptor& versions,
                              BuildPropertiesForm form = BuildPropertiesForm::KeyValueRows);

/// "KV_PROJECT_DB" of the project's status document "com.3davavi:projectstatus"
/// in CouchDB, read only once the "version" of the project's design document
/// "global" is the step's target "KV_PROJECT_DB_COUCH_DESIGN". False, without
/// a line, without a connection, when a document cannot be read or the
/// design is another one.
bool readCouchProjectVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                             VersionDescriptor& versions);

/// Whether a server-build reader reports the raw visibility files of the
/// build's folder.
enum class ServerBuildVisibility { Read, NotRead };

/// A server build: "KV_PROJECT_DB" of its database (in maintenance form when
/// the database comment disagrees) in properties of `form`, and the files of
/// its folder ("builds/<id>" of the data folder), the candidates picked as
/// addPreferredVersion does; "OF_VISIBLERS_FILE_VERSION" (0.0 without a
/// visibility file) only with ServerBuildVisibility::Read. WARNING `logName`
/// + " getBuildVersion invalid parameters" without a build or a folder.
bool readServerBuildVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                            const std::string& logName, BuildPropertiesForm form,
                            ServerBuildVisibility visibility, VersionDescriptor& versions);

/// PUTs the map as compact JSON; true on the expected status.
bool putJsonMap(qz::http::HttpConnection& connection, const qz::Url& url,
                const qz::qzVariant::qzVariantMapImpl& map, std::uint8_t expectedCode,
                qz::http::HttpHelpers::HttpResult* result = nullptr,
                const qz::http::HttpHelpers::tParameters* parameters = nullptr,
                const qz::http::HttpHelpers::tHeaders* headers = nullptr,
                const bool* cancel = nullptr);

/// The member's text when it is a string, its printed form otherwise,
/// `fallback` when absent.
std::string getStringValue(const qz::qzVariant::qzVariantMapImpl& map, const std::string& key,
                           const std::string& fallback);

/// Queues the ids on the running updater; nothing once it is finishing.
void addDocumentIds(qz::couch::MultiThreadedDocumentUpdater& updater,
                    const std::vector<std::string>& ids);

/// A document updater callback: gives a document without "ts" the integer
/// 0 there and answers true (write it back); false when it has one.
bool addMissingTimestamp(qz::qzVariant::qzVariantMapImpl& document, void* userData = nullptr,
                         void* threadValue = nullptr);

/// A row callback of a project's "timestamped" view: appends the row's id to
/// `ids` (a std::vector<std::string>) when its value's timestamp, the second
/// of exactly two elements, is null or negative. A value of another shape
/// stops the fetch: CRITICAL "Malformed 'timestamped' view result", false.
bool collectUntimestampedDocument(const std::string& id, qz::qzVariant& key, qz::qzVariant& value,
                                  void* ids);

/// True, with CRITICAL "DumpCouchDb : Destination is the source file " +
/// the destination, when both paths name one file, by path or through a
/// link: opening the destination would empty the source before it is read.
bool isDestinationTheSource(const std::string& sourceUtf8, const std::string& destinationUtf8);

/// Puts a rewritten file in place of the old one by one rename over it, so
/// that the folder holds one complete file whatever happens. On failure both
/// files stay, with a CRITICAL line naming them and the reason.
bool replacePack(const std::string& rewrittenUtf8, const std::string& packUtf8);

/// Writes the version's signed text into the "buildversion" build property
/// and, when `generateComment`, regenerates the database comment.
bool setBuildVersion(const MigrationModuleInterface& step,
                     const qz::pg::qzPostgreConnectionParameters& parameters,
                     const Version& version, const MigrationContext& context,
                     bool generateComment);

} // namespace kv::migration::steps
