#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qz {
class qzLogObject;
}
namespace qz::pg {
class qzPostgreConnection;
}

namespace kv::proxy {

/// Makes sure that one daemon at a time works against one administration
/// database: a PostgreSQL session-level advisory lock (key 1) held by a
/// private connection, and the one-row table "DaemonInfo" of the daemon's
/// schema, which carries this run's secret, a heartbeat and the values the
/// daemon publishes (versions, addresses, online flags).
///
/// The lock goes with the session: at destruction (which also marks the
/// row stopped), when the process dies or when the server drops the
/// connection, after which the next heartbeat takes it again. Each failure
/// kind is logged once ("DaemonInfoLock : " lines) until a heartbeat
/// succeeds. One thread at a time; no lock of its own.
class DAEMONRELAYCORE_EXPORT DaemonInfoLockManager {
public:
  enum DaemonInfoStatus : std::int32_t {
    /// Heartbeat written; the stored values were already these.
    DIS_UpToDate = 0,
    /// Heartbeat written; at least one stored value was replaced.
    DIS_ValuesChanged = 1,
    /// Another instance holds the lock or the row: the service stops.
    DIS_MustExit = 2,
    /// The server could not be reached or a statement failed: call again.
    DIS_TryAgain = 3,
  };
  /// Columns of "DaemonInfo" (other than keyid, starttick, lasttick and
  /// daemonruntimesecret) and their values as text, in order.
  using tValues = std::vector<std::pair<std::string, std::string>>;

  /// Keeps both and draws this run's secret; opens nothing.
  DaemonInfoLockManager(const std::string& schemaName,
                        const qz::pg::qzPostgreConnectionParameters& parameters);
  /// Marks the row stopped (lasttick at the epoch) and ends the session.
  ~DaemonInfoLockManager();
  DaemonInfoLockManager(const DaemonInfoLockManager&) = delete;
  DaemonInfoLockManager& operator=(const DaemonInfoLockManager&) = delete;

  /// One heartbeat, called at the service's own interval with the same
  /// columns each time; (re)connects, takes the lock and rewrites the row
  /// when the connection is not open.
  DaemonInfoStatus updateDaemonInfo(const tValues& values);
  /// 43 URL-safe Base64 characters; identifies this run in the row only.
  const std::string& getRuntimeSecret() const { return mRuntimeSecret; }

private:
  DAEMONRELAYCORE_NO_EXPORT qz::qzLogObject getErrorLogObject(const std::string& kind,
                                                               bool warning);
  DAEMONRELAYCORE_NO_EXPORT DaemonInfoStatus takeLock(const tValues& values);
  DAEMONRELAYCORE_NO_EXPORT std::string table() const;

  std::string mSchemaName;
  std::string mRuntimeSecret;
  qz::pg::qzPostgreConnectionParameters mConnectionParameters;
  std::unique_ptr<qz::pg::qzPostgreConnection> mConnection;
  std::set<std::string> mLoggedErrorKeys;
  bool mIsInitialized = false;
};

} // namespace kv::proxy
