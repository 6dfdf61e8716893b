#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <HttpKit/EsConnectionParameters.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

namespace qz::pg {
class qzPostgreConnection;
class qzPostgreConnectionLocker;
class qzPostgreConnectionPool;
struct qzPostgreConnectionParameters;
} // namespace qz::pg

namespace qz::http {
class HttpConnection;
}

namespace kv::deployment {

/// Tools that set up the databases of a server from the library's embedded
/// scripts (the library must be initialised). Every operation answers true
/// on success and false after a CRITICAL line on failure; an operation that
/// created a database drops it again when a later step fails.
///
/// The pool (borrowed, or owned when none is given) serves the drops; other
/// operations open direct connections. One thread at a time per object.
class DAEMONRELAYCORE_EXPORT ServersSwissKnife {
public:
  /// Borrows `pool` (which must outlive the knife); null: a pool of its own
  /// named "ServersSwissKnife".
  explicit ServersSwissKnife(qz::pg::qzPostgreConnectionPool* pool);
  ~ServersSwissKnife();
  ServersSwissKnife(const ServersSwissKnife&) = delete;
  ServersSwissKnife& operator=(const ServersSwissKnife&) = delete;

  /// Creates "LumerisProxy" on the server of `parameters` (its database
  /// name is ignored) for the role the flags make, with its version row and
  /// the settings. Either completes or leaves no database behind.
  bool createProxyAdministrationDb(const qz::pg::qzPostgreConnectionParameters& parameters,
                                   bool generator, bool isStatic, bool verdance,
                                   const std::map<std::string, std::string>& settings);
  /// Replaces the given settings of "LumerisProxy" in one transaction; an
  /// empty map changes nothing.
  bool updateProxyAdministrationDb(const qz::pg::qzPostgreConnectionParameters& parameters,
                                   const std::map<std::string, std::string>& settings);

  /// Creates "LumerisDirectory" on the server of `parameters` (its database
  /// name is ignored) with the directory's schemas, seeded settings and
  /// version row. Either completes or leaves no database behind; one that
  /// exists fails with the server's error and is left alone.
  bool createDirectoryDb(const qz::pg::qzPostgreConnectionParameters& parameters);
  /// (Re)creates, on "LumerisDirectory", the front end's group with its
  /// rights and its login role "directoryfrontendrole" with a new random
  /// password (44 characters), given in `password` on success and empty
  /// otherwise. The server receives the password's SCRAM-SHA-256 verifier,
  /// never the clear text.
  bool createOrUpdateFrontEndConnectRole(const qz::pg::qzPostgreConnectionParameters& parameters,
                                         std::string& password);

  /// Creates the generation database named in `parameters`: the schemas a
  /// generation fills ("ZeRirAroGeneration", "MetadataGeneration",
  /// "Metadata"), the functions that make a build's "ZeRirAro" schema from
  /// them (`"ZeRirAroGeneration".createBuild`), the range and 3D extensions
  /// and the version row 7.0. Either completes or leaves no database behind;
  /// one that exists fails with the server's error and is left alone.
  bool createGenerationDb(const qz::pg::qzPostgreConnectionParameters& parameters);
  /// Creates the document store named in `parameters` with its schema and
  /// version row (the document-store library's scripts); a store that exists
  /// fails with the server's error and is left alone.
  bool createProjectDocStoreDb(const qz::pg::qzPostgreConnectionParameters& parameters);
  /// Makes the build database named by the folder's last component from the
  /// folder's "data.pg": extensions, rows, the secondary indexes (built over
  /// `threadCount` workers and connections, at least one), then functions,
  /// rights and its "build_usr_" role. `dropFirst` drops a database of that
  /// name first. `cancel` is read during the restore of the rows (another
  /// thread raises it as a qz::qzCancelFlag: false, no CRITICAL line,
  /// database dropped). A failed
  /// index step leaves the database in place; any other failure drops it.
  /// A non-empty `reportFolder` receives the generation report and
  /// "stats.json" (best effort).
  bool restoreBuild(const qz::pg::qzPostgreConnectionParameters& parameters,
                    const std::string& buildFolder, int threadCount, bool dropFirst,
                    const bool& cancel, const std::string& reportFolder);
  /// Makes a restored build usable: its search tables on the index (or
  /// alias) `indexName` of the Elasticsearch server, its configuration cache
  /// filled, its comment set. `comment` receives the build properties JSON
  /// (the database comment) on success and is emptied first. Borrows a
  /// connection of `pool` for the database `dbName` of the server.
  bool publishBuild(qz::pg::qzPostgreConnectionPool& pool, const qz::pg::qzPostgreConnectionParameters& parameters,
                    const qz::elasticsearch::ESConnectionParameters& esParameters, const std::string& dbName,
                    const std::string& indexName, std::string& comment);
  /// Writes the schemas "Metadata" and "ZeRirAro" of the database of
  /// `parameters` into `targetFolder`/data.pg (LZMA), creating the folder.
  bool createPgDump(const qz::pg::qzPostgreConnectionParameters& parameters,
                    const std::string& targetFolder);
  /// Creates, on the build database of `connection`, the login role `login`
  /// of one client session and its query schema "UserData_" + `sessionId`,
  /// commented "`userName` `sessionId`". The role belongs to the build's role
  /// "build_usr_" + `buildDbName`, to the project's document-store role
  /// "build_usr_" + `projectId` + "_docstore" and to "directoryusers", and may
  /// log in for `validitySec` seconds from now. The password travels as its
  /// SCRAM-SHA-256 verifier, never in the clear. One transaction: on failure
  /// nothing is left behind.
  static bool CreateClientRole(qz::pg::qzPostgreConnectionLocker& connection, const std::string& sessionId,
                               const std::string& userName, const std::string& buildDbName,
                               const std::string& projectId, const std::string& login,
                               const std::string& password, std::uint32_t validitySec);
  /// `prefix` followed by random letters and digits up to 32 characters;
  /// empty when the prefix leaves no room.
  static std::string GenerateRandomLogin(const std::string& prefix);
  /// The keyed digest (HMAC-SHA-256) of `text` in standard Base64 without
  /// padding (43 characters). The key is the installation's pseudonym key,
  /// made on first use (see PseudonymKey); empty after a CRITICAL line when
  /// the key cannot be read or made.
  static std::string PseudoAnonymizeString(const std::string& text);

  /// Creates the project's connector index (its default settings and
  /// mapping) on the Elasticsearch server; an index that exists already is
  /// kept (INFO line) and counts as success.
  bool createConnectorIndex(qz::http::HttpConnection& connection,
                            const qz::elasticsearch::ESConnectionParameters& esParameters,
                            const std::string& projectId);
  /// Deletes the project's connector index; one that does not exist counts
  /// as deleted.
  bool dropConnectorIndex(qz::http::HttpConnection& connection,
                          const qz::elasticsearch::ESConnectionParameters& esParameters,
                          const std::string& projectId);

  /// Writes the report page with `statisticsJson` in place; a failure to
  /// write is logged as a WARNING.
  static void SaveHtmlGenerationReport(const std::string& pathUtf8, const std::string& statisticsJson);

private:
  /// Creates the database of `parameters`, then runs `scripts` in order on
  /// a pooled connection that is discarded after use; drops the database
  /// when a script fails. `operation` opens the CRITICAL lines.
  DAEMONRELAYCORE_NO_EXPORT bool createDbFromScripts(
      const qz::pg::qzPostgreConnectionParameters& parameters, const char* operation,
      std::initializer_list<const char*> scripts);
  DAEMONRELAYCORE_NO_EXPORT static bool runPgScript(qz::pg::qzPostgreConnection& connection,
                                                    const std::string& resourcePath);
  DAEMONRELAYCORE_NO_EXPORT static bool runPgCommandes(qz::pg::qzPostgreConnection& connection,
                                                       const std::string& sql);

  std::unique_ptr<qz::pg::qzPostgreConnectionPool> mOwnedPool;
  qz::pg::qzPostgreConnectionPool* mPool = nullptr;
};

} // namespace kv::deployment
