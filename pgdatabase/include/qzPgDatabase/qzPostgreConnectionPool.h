#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <qzSystem/qzMutex.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::pg {

class qzPostgreConnection;

/// A named pool of open connections keyed by their parameters, shared by
/// threads (every member locks inside). A borrowed connection belongs to the
/// borrower until `releaseConnection`; the pool owns and deletes it.
///
/// Limits: at most `setMaxConcurrentConnection` connections at once (32 by
/// default), idle ones closed after `setKeepOpenDurationSec` (300 s by
/// default) by a purge that runs every 2 s on the library's purge thread
/// (registered at construction when the library is initialised).
/// Connections are opened outside the pool's lock, so a slow server stalls
/// only the thread that waits for it.
class QZPGDATABASE_EXPORT qzPostgreConnectionPool {
public:
  enum NewConnectionPolicy : std::int32_t {
    /// A newly opened connection stays in the pool when given back.
    NEW_CONNECTION_KEEP = 1,
    /// A newly opened connection is destroyed when given back.
    NEW_CONNECTION_DESTROY_ON_RELEASE = 2
  };

  static constexpr std::uint32_t kDefaultKeepOpenDurationSec = 300;
  static constexpr std::uint32_t kDefaultMaxConcurrentConnection = 32;
  static constexpr std::uint32_t kPurgePeriodSec = 2;

  explicit qzPostgreConnectionPool(const std::string& name);
  /// Closes every connection and unregisters the purge. No connection may
  /// still be borrowed.
  ~qzPostgreConnectionPool();
  qzPostgreConnectionPool(const qzPostgreConnectionPool&) = delete;
  qzPostgreConnectionPool& operator=(const qzPostgreConnectionPool&) = delete;

  const std::string& getName() const { return mName; }

  /// An idle open connection with equal parameters; else a new one while the
  /// pool is below its limit; else an idle connection of other parameters,
  /// closed and reopened with these. Null when none can be opened (the
  /// connection's error, or "Connection pool NAME is full" when every
  /// connection is borrowed, goes to `error`). `serverReachable` as for
  /// qzPostgreConnection::open. Both outputs may be null.
  qzPostgreConnection* retrieveConnection(const qzPostgreConnectionParameters& parameters,
                                          NewConnectionPolicy policy, std::string* error = nullptr,
                                          bool* serverReachable = nullptr);
  /// Takes a borrowed connection back. Only an idle session is kept: an open
  /// transaction is rolled back, a connection still busy with a statement or
  /// one that cannot roll back is closed and forgotten.
  void releaseConnection(qzPostgreConnection* connection);

  /// Closes and forgets the idle connections with parameters equal to these;
  /// borrowed ones are destroyed when given back.
  void closeAndClearConnection(const qzPostgreConnectionParameters& parameters);
  /// The same for every connection; the pool stays usable.
  void closeAndClearAllConnections();
  /// Closes the idle connections unused for longer than the keep-open duration
  /// (what the periodic purge runs).
  void purgeExpiredConnections();

  void setKeepOpenDurationSec(std::uint32_t seconds);
  /// 0 is taken as 1.
  void setMaxConcurrentConnection(std::uint32_t count);
  std::uint32_t getKeepOpenDurationSec() const;
  std::uint32_t getMaxConcurrentConnection() const;
  /// Connections held, borrowed or idle (those being opened included).
  std::uint32_t getConnectionCount() const;
  std::uint32_t getIdleConnectionCount() const;

private:
  struct Entry {
    std::unique_ptr<qzPostgreConnection> mConnection;
    bool mBorrowed = false;
    bool mDestroyOnRelease = false;
    std::chrono::steady_clock::time_point mReleased;
  };

  QZPGDATABASE_NO_EXPORT static void PurgeCallback(void* self);
  QZPGDATABASE_NO_EXPORT qzPostgreConnection* openNew(std::unique_ptr<qzPostgreConnection> connection,
                               const qzPostgreConnectionParameters& parameters,
                               NewConnectionPolicy policy, std::string* error,
                               bool* serverReachable);
  QZPGDATABASE_NO_EXPORT void fail(const std::string& message, std::string* error) const;
  /// Null: every connection.
  QZPGDATABASE_NO_EXPORT void closeAndClear(const qzPostgreConnectionParameters* only);

  std::string mName;
  mutable qzMutex mMutex;
  std::vector<Entry> mEntries; // guarded by mMutex
  std::uint32_t mOpening = 0;  // slots reserved by opens in progress, guarded by mMutex
  std::uint32_t mKeepOpenDurationSec = kDefaultKeepOpenDurationSec;
  std::uint32_t mMaxConcurrentConnection = kDefaultMaxConcurrentConnection;
  bool mPurgeRegistered = false;
};

} // namespace qz::pg
