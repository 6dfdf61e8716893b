#pragma once

// The maintenance pass of a proxy: the build and project maps, the probes of
// each project's document store and index, the removal of unused build
// folders and source-model pools, the rewrite of every published build's
// status, and the uninstall of a proxy service's data. Free functions that
// run on the caller's thread and block on every database and HTTP call;
// never call them from the workers of the two cleaners.

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/ProjectDbsStatus.h>
#include <DaemonRelayCore/tTsFullDocumentRev.h>

#include <string>

namespace qz::http {
class HttpConnection;
}
namespace qz::pg {
class qzPostgreConnectionPool;
} // namespace qz::pg
namespace qz::elasticsearch {
class ESConnectionParameters;
}
namespace qz::couch {
class CouchConnectionParameters;
}

namespace kv::proxy {
class ClearFileAndFolderThread;
class GeometryPoolCleaner;
} // namespace kv::proxy

namespace kv::proxy::behavior {

/// Fills the maps from every build row of `database` (open). Rows of
/// databases no build lists (11) are dropped when `dropUnlistedDatabases`
/// is set, through `pool` (may be null); rows in 7, 9, 11 and 12 stay out
/// of the maps. False, maps untouched, when the rows cannot be read.
DAEMONRELAYCORE_EXPORT bool RetrieveCleanupInformationFromBuildList(ProxyDb& database,
                                                                    qz::pg::qzPostgreConnectionPool* pool,
                                                                    tProjectDbsStatusMap& projects,
                                                                    tBuildInfoMap& builds, bool dropUnlistedDatabases);
/// Probes the project's document store (on the server of `pgParameters`)
/// and its index; sets the four probe flags of `status`, nothing else.
DAEMONRELAYCORE_EXPORT void RetrieveProjectVersions(qz::http::HttpConnection& connection,
                                                    const qz::elasticsearch::ESConnectionParameters& es,
                                                    qz::pg::qzPostgreConnectionPool& pool,
                                                    const qz::pg::qzPostgreConnectionParameters& pgParameters,
                                                    const std::string& projectId, ProjectDbsStatus& status);
/// RetrieveProjectVersions for every project of the map, in key order.
DAEMONRELAYCORE_EXPORT void RetrieveProjectsVersions(qz::http::HttpConnection& connection,
                                                     const qz::elasticsearch::ESConnectionParameters& es,
                                                     qz::pg::qzPostgreConnectionPool& pool,
                                                     const qz::pg::qzPostgreConnectionParameters& pgParameters,
                                                     tProjectDbsStatusMap& projects);
/// Rewrites the status of every published build (and, with
/// `recheckVersionErrors`, of those in 13, 15 and 17) from its folder under
/// `buildsFolder`, its version and its project's probes.
DAEMONRELAYCORE_EXPORT void UpdateBuildStatus(ProxyDb& database, const tBuildInfoMap& builds,
                                              const tProjectDbsStatusMap& projects, bool recheckVersionErrors,
                                              const std::string& buildsFolder);
/// The statuses no maintenance can repair: 6, 7, 8, 9, 10 and 21.
DAEMONRELAYCORE_EXPORT bool IsUnRecoverableError(BuildStatus status);

/// Queues for deletion every sub-folder of `buildsFolder` that is neither a
/// build of the map nor "Cache". Files are left alone.
DAEMONRELAYCORE_EXPORT void CleanUnusedBuildFolder(ClearFileAndFolderThread& remover, const std::string& buildsFolder,
                                                   const tBuildInfoMap& builds);
/// Groups the builds into source-model pools; queues the cleanup of the pools
/// that may be cleaned, the deletion of the pool folders no build uses, and
/// gives the 8.0 builds of a pool without folder the status 21. May block
/// while a running pool cleanup stops.
DAEMONRELAYCORE_EXPORT void CleanUnusedSourceModels(GeometryPoolCleaner& cleaner, ClearFileAndFolderThread& remover,
                                                    ProxyDb& database, const tBuildInfoMap& builds,
                                                    const tProjectDbsStatusMap& projects);

/// Removes what a proxy service made: every build database, each project's
/// index slots and index, CouchDB database and PostgreSQL database (bare
/// project-id names), the content of `workingFolder` (the folder stays) and
/// "LumerisProxy". Goes on after every failure (a WARNING line each); true
/// when nothing was left.
DAEMONRELAYCORE_EXPORT bool UninstallProxyServiceData(const qz::pg::qzPostgreConnectionParameters& pg,
                                                      const qz::couch::CouchConnectionParameters& couch,
                                                      const qz::elasticsearch::ESConnectionParameters& es,
                                                      const std::string& workingFolder);

} // namespace kv::proxy::behavior
