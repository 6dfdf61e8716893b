#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <HttpKit/EsConnectionParameters.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <string>

namespace qz::pg {
class qzPostgreConnectionPool;
}
namespace qz::http {
class HttpConnectionPool;
}

namespace kv::conf {

/// Brings the configuration cache ("MetadataCache"."Confs") of a build
/// database up to date with its project's document store and search index.
/// Holds copies of the two servers' parameters and borrows both pools, which
/// must outlive it (a copy shares them). No state of its own between calls:
/// several threads may each use their own copy.
class DAEMONRELAYCORE_EXPORT ConfCacheUpdater {
public:
  ConfCacheUpdater(const qz::pg::qzPostgreConnectionParameters& pgParameters,
                   qz::pg::qzPostgreConnectionPool& pgPool,
                   const qz::elasticsearch::ESConnectionParameters& esParameters,
                   qz::http::HttpConnectionPool& httpPool);
  ConfCacheUpdater(const ConfCacheUpdater&) = default;
  ConfCacheUpdater(ConfCacheUpdater&&) = default;
  ConfCacheUpdater& operator=(const ConfCacheUpdater&) = delete;
  ~ConfCacheUpdater();

  /// Rewrites the stale rows of the build's cache and removes those of
  /// configurations the store no longer holds. False, with one CRITICAL
  /// line and nothing written, when a server, the project id, the index
  /// state or a listing fails; a configuration that cannot be decoded or
  /// written is logged and skipped. Blocks the calling thread.
  bool updateConfOfBuild(const std::string& buildId);

private:
  qz::pg::qzPostgreConnectionParameters mPgParameters;
  qz::pg::qzPostgreConnectionPool& mPgPool;
  qz::elasticsearch::ESConnectionParameters mEsParameters;
  qz::http::HttpConnectionPool& mHttpPool;
};

} // namespace kv::conf
