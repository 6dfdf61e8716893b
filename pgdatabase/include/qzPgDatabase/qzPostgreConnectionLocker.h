#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <string>

namespace qz::pg {

class qzPostgreConnection;

/// Borrows a pooled connection for a scope and gives it back when destroyed,
/// or wraps a connection the caller owns (never released nor deleted).
/// Used by the thread that made it.
class QZPGDATABASE_EXPORT qzPostgreConnectionLocker {
public:
  qzPostgreConnectionLocker(qzPostgreConnectionPool& pool,
                            const qzPostgreConnectionParameters& parameters,
                            qzPostgreConnectionPool::NewConnectionPolicy policy);
  /// `connection` may be null.
  explicit qzPostgreConnectionLocker(qzPostgreConnection* connection);
  ~qzPostgreConnectionLocker();
  qzPostgreConnectionLocker(const qzPostgreConnectionLocker&) = delete;
  qzPostgreConnectionLocker& operator=(const qzPostgreConnectionLocker&) = delete;

  /// A connection is held and its session is usable.
  bool isConnectionValid() const;
  qzPostgreConnection* getConnection() const { return mConnection; }
  operator qzPostgreConnection*() const { return mConnection; }
  /// Why no connection was obtained; empty otherwise.
  const std::string& getLastError() const { return mLastError; }
  /// False when the pool found no server at the address.
  bool isServerReachable() const { return mServerReachable; }

private:
  qzPostgreConnectionPool* mPool = nullptr;
  qzPostgreConnection* mConnection = nullptr;
  std::string mLastError;
  bool mServerReachable = true;
};

} // namespace qz::pg
