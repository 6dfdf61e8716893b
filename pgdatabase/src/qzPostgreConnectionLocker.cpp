/*
 * Borrows a pool connection for the lifetime of a scope, where a failed borrowing leaves a null
 * connection that isConnectionValid() reports as false.
 */
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>

namespace qz::pg {

qzPostgreConnectionLocker::qzPostgreConnectionLocker(
    qzPostgreConnectionPool& pool, const qzPostgreConnectionParameters& parameters,
    qzPostgreConnectionPool::NewConnectionPolicy policy)
    : mPool(&pool) {
  mConnection = pool.retrieveConnection(parameters, policy, &mLastError, &mServerReachable);
}

qzPostgreConnectionLocker::qzPostgreConnectionLocker(qzPostgreConnection* connection)
    : mConnection(connection) {}

// A connection given directly comes without a pool and is left alone here.
qzPostgreConnectionLocker::~qzPostgreConnectionLocker() {
  if (mPool && mConnection) mPool->releaseConnection(mConnection);
}

bool qzPostgreConnectionLocker::isConnectionValid() const {
  return mConnection && mConnection->isOpen();
}

} // namespace qz::pg
