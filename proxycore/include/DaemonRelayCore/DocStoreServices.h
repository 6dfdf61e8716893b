#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/ProxyUtilities.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreConnectionPool;
class qzPostgreSynchronousBinaryQuery;
} // namespace qz::pg

/// Moving a project's document store ("<project>_docstore") in and out:
/// a build's documents into a JSON document pack, a pack into a store, and
/// the documents of a build that one store lacks from another store.
///
/// Each call runs on its caller's thread, borrows connections from the
/// caller's pools for one batch at a time and keeps nothing afterwards.
/// Failures are false with a CRITICAL line; a cancel flag, which another
/// thread may set, is read between batches and ends the work with false.
namespace kv::server {

/// The documents of `names` (bytewise ascending) of `type` (any type for
/// DT_Unknown) in the store the query's connection is on, ascending:
/// "doccontent" when `content`, else "docname, ts". The rows are read from
/// the query afterwards. False for no names, or a failed statement.
DAEMONRELAYCORE_EXPORT bool GetDocStoreDocuments(qz::pg::qzPostgreSynchronousBinaryQuery& query,
                                                 const std::vector<std::string>& names,
                                                 kv::proxy::DocType type, bool content);

/// Writes every document of the build database `buildDb` that has a time
/// stamp, by type then name, from the project's store on that server into a
/// new pack at `packPath`. A document whose stored content is empty has no
/// text to carry and is left out with a WARNING.
DAEMONRELAYCORE_EXPORT bool DumpBuildDocStoreUtf8(const qz::pg::qzPostgreConnectionParameters& buildDb,
                                                  qz::pg::qzPostgreConnectionPool& pool,
                                                  const std::string& projectId, const std::string& packPath,
                                                  int batchSize, bool& cancel,
                                                  qz::qzIoDeviceDelegable::DelegableType compression,
                                                  int compressionLevel);

/// Adds to the project's store on `server` the documents of a pack that it
/// lacks, and with `compareTimestamps` those whose pack "ts" is strictly
/// greater than the stored one. Batches end at a change of type,
/// `maxBatchDocs` documents or `maxBatchBytes` record bytes. A broken record
/// or a failed upload ends it with false; what was written before stays.
DAEMONRELAYCORE_EXPORT bool RestoreDocStore(const std::string& packPath, qz::pg::qzPostgreConnectionPool& pool,
                                            const qz::pg::qzPostgreConnectionParameters& server,
                                            const std::string& projectId, bool compareTimestamps, bool verbose,
                                            std::uint64_t maxBatchBytes, std::uint32_t maxBatchDocs,
                                            const bool* cancel);

/// Copies into the project's store on `destination` the documents of the
/// build database `buildDbName` (read on `destination`) that it lacks, as
/// they are stored in the project's store on `source`.
DAEMONRELAYCORE_EXPORT bool ReplicateMissingDocFromDocStore(
    qz::pg::qzPostgreConnectionPool& sourcePool, qz::pg::qzPostgreConnectionPool& destinationPool,
    const qz::pg::qzPostgreConnectionParameters& source,
    const qz::pg::qzPostgreConnectionParameters& destination, const std::string& buildDbName,
    const std::string& projectId, bool& cancel, bool verbose, std::uint64_t maxBatchBytes,
    std::uint32_t batchSize);

} // namespace kv::server
