#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {
class Url;
}
namespace qz::http {
class HttpConnection;
}
namespace qz::couch {
class CouchConnectionParameters;
}

namespace kv::deployment {

/// Administration of the asset databases of one CouchDB server: creation
/// with their security object and design document, existence, deletion and
/// listing, and the continuous replications of "_replicator". Every request
/// is synchronous on the caller's thread; failures answer false, with the
/// log line each operation names. The library must be initialised (the
/// documents are embedded resources).
///
/// One thread at a time; two objects that share a given connection must not
/// be used at the same time.
class DAEMONRELAYCORE_EXPORT MetadataSwissKnifeCdb {
public:
  /// `connection` is borrowed and may be null (the object then makes its own
  /// on first use); the parameters are copied.
  MetadataSwissKnifeCdb(qz::http::HttpConnection* connection,
                        const qz::couch::CouchConnectionParameters& server);
  ~MetadataSwissKnifeCdb();
  MetadataSwissKnifeCdb(const MetadataSwissKnifeCdb&) = delete;
  MetadataSwissKnifeCdb& operator=(const MetadataSwissKnifeCdb&) = delete;

  /// The connection of every request, with its low-speed limit set to 1 B/s
  /// over 30 s (also on a borrowed connection, where it stays).
  qz::http::HttpConnection& getCouchDbConnection();

  /// A new database with the "_security" of project `projectId` (roles
  /// projectId_admin and projectId) and "_design/global"; a database that
  /// existed is left alone, one created here is deleted again when a
  /// document fails.
  bool createAssetDb(const std::string& dbName, const std::string& projectId);
  bool isCouchDbExists(const std::string& dbName);
  /// True also when the database was already gone.
  bool deleteCouchDb(const std::string& dbName);
  /// Appends the server's databases but "_replicator" and "_users".
  bool getAllCouchDbs(std::vector<std::string>& names, bool clearFirst);

  /// Replaces replication `replicationId` by a continuous one from `source`
  /// into projectId + "_assets" under the role projectId; no filter when
  /// `filter` is empty.
  bool createPermanentReplication(const std::string& replicationId, const qz::Url& source,
                                  const std::string& projectId, const std::string& filter);
  /// True when it is gone, also when there was none.
  bool destroyPermanentReplication(const std::string& replicationId);
  /// The state of a replication: `missing` when it has no document, `error`
  /// with the reason in `message`; with `checkpointedSeq`, a running one's
  /// checkpoint (0 when no task reports it). A checkpoint that is not an
  /// integer answers false with a message naming it.
  bool getPermanentReplicationInfo(const std::string& replicationId, bool& missing, bool& error,
                                   std::string& message, std::uint64_t* checkpointedSeq);

private:
  struct Impl;

  DAEMONRELAYCORE_NO_EXPORT bool createEmptyDb(const std::string& dbName);
  DAEMONRELAYCORE_NO_EXPORT bool initializeDocument(const std::string& dbName,
                                                    const std::string& documentId,
                                                    const std::string& resourcePath,
                                                    const std::vector<std::string>& values);
  DAEMONRELAYCORE_NO_EXPORT bool checkDocument(const std::string& dbName,
                                               const std::string& documentId, bool* notFound);
  DAEMONRELAYCORE_NO_EXPORT bool checkDocument(const qz::couch::CouchConnectionParameters& server,
                                               const std::string& dbName,
                                               const std::string& documentId, bool* notFound);

  std::unique_ptr<Impl> mImpl;
};

} // namespace kv::deployment
