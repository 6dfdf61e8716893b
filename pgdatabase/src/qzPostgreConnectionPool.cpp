/*
 * Lends out PostgreSQL sessions and keeps them open between borrowings. A request takes an idle
 * session with equal parameters, else opens a new one, closing the longest idle one first when the
 * pool is full. On release the session is brought back to a neutral state and kept, or destroyed.
 * mMutex guards the entries, the limits and mOpening, the count of slots reserved for sessions
 * still being opened. Connecting, cleaning and closing happen outside the lock, so a slow server
 * does not block other threads.
 */
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include "PgInternal.h"

#include <qzSystem/qzMutexLocker.h>

#include <algorithm>

namespace qz::pg {
namespace {

using Clock = std::chrono::steady_clock;

/// Whether a given-back session can serve the next borrower as it is: an
/// open transaction is rolled back (else the next borrower meets "current
/// transaction is aborted"); a statement still running, or a session that
/// cannot roll back, cannot be reused.
bool MakeIdle(qzPostgreConnection& connection) {
  PGconn* pg = impl::PgConnectionAccess::Handle(&connection);
  if (!pg || PQstatus(pg) != CONNECTION_OK) return false;
  switch (PQtransactionStatus(pg)) {
  case PQTRANS_IDLE:
    return true;
  case PQTRANS_INTRANS:
  case PQTRANS_INERROR: {
    // PQexec can return null, for instance when memory runs out. PQresultStatus reads that as a
    // fatal error and PQclear accepts it, so null needs no branch of its own.
    PGresult* result = PQexec(pg, "ROLLBACK");
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok && PQtransactionStatus(pg) == PQTRANS_IDLE;
  }
  // Covers PQTRANS_ACTIVE, a command still in progress, and PQTRANS_UNKNOWN, a bad connection.
  default:
    return false;
  }
}

} // namespace

qzPostgreConnectionPool::qzPostgreConnectionPool(const std::string& name) : mName(name) {
  mPurgeRegistered = impl::AddPurgeCallback(&PurgeCallback, this);
  if (!mPurgeRegistered)
    impl::Log(WARNING) << "Connection pool " << mName
                       << " made before the library was initialised: idle connections are not purged";
}

// The callback goes first, so that no later purge is handed this object. The swap lets the
// connections close after the lock is dropped. Borrowed ones are destroyed too, so borrowers must
// have given everything back by now.
qzPostgreConnectionPool::~qzPostgreConnectionPool() {
  if (mPurgeRegistered) impl::RemovePurgeCallback(&PurgeCallback, this);
  std::vector<Entry> entries;
  {
    qzMutexLocker lock(mMutex);
    entries.swap(mEntries);
  }
  const auto borrowed = std::count_if(entries.begin(), entries.end(),
                                      [](const Entry& entry) { return entry.mBorrowed; });
  if (borrowed > 0)
    impl::Log(CRITICAL) << "Connection pool " << mName << " destroyed with " << borrowed
                        << " connection(s) still borrowed";
}

void qzPostgreConnectionPool::PurgeCallback(void* self) {
  static_cast<qzPostgreConnectionPool*>(self)->purgeExpiredConnections();
}

void qzPostgreConnectionPool::fail(const std::string& message, std::string* error) const {
  if (error) *error = message;
}

qzPostgreConnection*
qzPostgreConnectionPool::retrieveConnection(const qzPostgreConnectionParameters& parameters,
                                            NewConnectionPolicy policy, std::string* error,
                                            bool* serverReachable) {
  // Failures that say nothing about the server, such as a full pool, leave this at true.
  if (serverReachable) *serverReachable = true;
  qzPostgreConnection* idle = nullptr;
  std::unique_ptr<qzPostgreConnection> recycled;
  {
    qzMutexLocker lock(mMutex);
    for (Entry& entry : mEntries)
      if (!entry.mBorrowed && !entry.mDestroyOnRelease &&
          entry.mConnection->getParameters() == parameters) {
        // Marked under the lock, so the session belongs to this thread alone while it is checked
        // and perhaps reopened without the lock. The policy plays no part here: it applies to new
        // sessions only.
        entry.mBorrowed = true;
        idle = entry.mConnection.get();
        break;
      }
    if (!idle) {
      // Sessions being opened count as well. With a limit of 10, 8 entries and 2 openings under
      // way, the pool is full, although mEntries alone would suggest room for two more.
      if (mEntries.size() + mOpening >= mMaxConcurrentConnection) {
        // Full: the idle connection unused for the longest time is reopened
        // for these parameters.
        auto oldest = mEntries.end();
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
          if (!it->mBorrowed && (oldest == mEntries.end() || it->mReleased < oldest->mReleased))
            oldest = it;
        if (oldest == mEntries.end()) {
          const std::string message = "Connection pool " + mName + " is full";
          lock.unlock();
          impl::Log(WARNING) << message;
          fail(message, error);
          return nullptr;
        }
        // Taken out of the list while locked, so no other thread can pick it. Its slot passes to
        // the reservation made just below.
        recycled = std::move(oldest->mConnection);
        mEntries.erase(oldest);
      }
      ++mOpening;
    }
  }
  if (!idle) return openNew(std::move(recycled), parameters, policy, error, serverReachable);

  // The server may have ended an idle session (restart, time-out): reopen it.
  if (idle->isOpen() || idle->open(serverReachable)) return idle;
  // Copied now, because the connection that owns the error text is about to be destroyed.
  const std::string message = idle->getLastError();
  // Declared outside the locked block, so the connection is destroyed only after the mutex is
  // free.
  std::unique_ptr<qzPostgreConnection> doomed;
  {
    qzMutexLocker lock(mMutex);
    const auto found = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& entry) {
      return entry.mConnection.get() == idle;
    });
    if (found != mEntries.end()) {
      doomed = std::move(found->mConnection);
      mEntries.erase(found);
    }
  }
  fail(message, error);
  return nullptr;
}

qzPostgreConnection*
qzPostgreConnectionPool::openNew(std::unique_ptr<qzPostgreConnection> connection,
                                 const qzPostgreConnectionParameters& parameters,
                                 NewConnectionPolicy policy, std::string* error,
                                 bool* serverReachable) {
  // Outside the lock: a slow or silent server stalls only this thread. The
  // slot was reserved by the caller.
  if (connection)
    connection->close();
  else
    connection = std::make_unique<qzPostgreConnection>();
  connection->setParameters(parameters);
  const bool opened = connection->open(serverReachable);
  qzPostgreConnection* result = nullptr;
  {
    qzMutexLocker lock(mMutex);
    // The reservation ends and the entry is added under one lock, so no other thread can see the
    // slot as free in between. On failure only the reservation goes.
    --mOpening;
    if (opened) {
      // releaseConnection() compares this pointer to recognise its own connections.
      connection->mPool = this;
      result = connection.get();
      Entry entry;
      entry.mConnection = std::move(connection);
      entry.mBorrowed = true;
      entry.mDestroyOnRelease = policy == NEW_CONNECTION_DESTROY_ON_RELEASE;
      entry.mReleased = Clock::now();
      mEntries.push_back(std::move(entry));
    }
  }
  if (!opened) fail(connection->getLastError(), error);
  return result;
}

void qzPostgreConnectionPool::releaseConnection(qzPostgreConnection* connection) {
  if (!connection) return;
  if (connection->mPool != this) {
    impl::Log(CRITICAL) << "Connection pool " << mName
                        << " given back a connection it did not hand out";
    return;
  }
  // The entry still counts as borrowed during this server traffic, so no other thread can receive
  // the session before it is clean.
  bool reusable = MakeIdle(*connection);
  // A borrower's notification callbacks must not outlive its borrowing. Only
  // once the session is idle: inside a transaction UNLISTEN waits for a
  // commit that never comes, and in a failed one it is refused.
  if (!connection->mListeners.empty()) {
    connection->mListeners.clear();
    if (reusable) {
      PGresult* result = PQexec(impl::PgConnectionAccess::Handle(connection), "UNLISTEN *");
      reusable = PQresultStatus(result) == PGRES_COMMAND_OK;
      PQclear(result);
    }
  }
  std::unique_ptr<qzPostgreConnection> doomed;
  {
    qzMutexLocker lock(mMutex);
    const auto found = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& entry) {
      return entry.mConnection.get() == connection;
    });
    // An entry already marked idle means a second release. Accepting it could free a session that
    // is still listed for the next borrower.
    if (found == mEntries.end() || !found->mBorrowed) {
      lock.unlock();
      impl::Log(CRITICAL) << "Connection pool " << mName << " given back a connection twice";
      return;
    }
    if (!reusable || found->mDestroyOnRelease) {
      doomed = std::move(found->mConnection);
      mEntries.erase(found);
    } else {
      found->mBorrowed = false;
      // Starts the idle time, which both the purge and the choice of the oldest session in a full
      // pool rely on.
      found->mReleased = Clock::now();
    }
  }
}

void qzPostgreConnectionPool::closeAndClearConnection(
    const qzPostgreConnectionParameters& parameters) {
  closeAndClear(&parameters);
}

void qzPostgreConnectionPool::closeAndClearAllConnections() { closeAndClear(nullptr); }

// A null pointer selects every connection. Idle ones close now. Borrowed ones are only marked,
// which makes releaseConnection() destroy them instead of keeping them.
void qzPostgreConnectionPool::closeAndClear(const qzPostgreConnectionParameters* only) {
  std::vector<std::unique_ptr<qzPostgreConnection>> doomed;
  qzMutexLocker lock(mMutex);
  for (auto it = mEntries.begin(); it != mEntries.end();) {
    if (only && it->mConnection->getParameters() != *only) {
      ++it;
    } else if (it->mBorrowed) {
      it->mDestroyOnRelease = true;
      ++it;
    } else {
      doomed.push_back(std::move(it->mConnection));
      it = mEntries.erase(it);
    }
  }
  lock.unlock(); // the connections close outside the lock
}

void qzPostgreConnectionPool::purgeExpiredConnections() {
  std::vector<std::unique_ptr<qzPostgreConnection>> doomed;
  qzMutexLocker lock(mMutex);
  // With a duration of 60 seconds, a session given back 61 seconds ago goes and one given back 59
  // seconds ago stays. The steady clock keeps this right when the system time is changed.
  const auto limit = Clock::now() - std::chrono::seconds(mKeepOpenDurationSec);
  for (auto it = mEntries.begin(); it != mEntries.end();) {
    if (!it->mBorrowed && it->mReleased <= limit) {
      doomed.push_back(std::move(it->mConnection));
      it = mEntries.erase(it);
    } else {
      ++it;
    }
  }
  lock.unlock();
}

void qzPostgreConnectionPool::setKeepOpenDurationSec(std::uint32_t seconds) {
  qzMutexLocker lock(mMutex);
  mKeepOpenDurationSec = seconds;
}

// A count of 0 becomes 1. Lowering the limit closes nothing by itself; it is applied when a later
// request needs a new session.
void qzPostgreConnectionPool::setMaxConcurrentConnection(std::uint32_t count) {
  qzMutexLocker lock(mMutex);
  mMaxConcurrentConnection = std::max<std::uint32_t>(count, 1);
}

std::uint32_t qzPostgreConnectionPool::getKeepOpenDurationSec() const {
  qzMutexLocker lock(mMutex);
  return mKeepOpenDurationSec;
}

std::uint32_t qzPostgreConnectionPool::getMaxConcurrentConnection() const {
  qzMutexLocker lock(mMutex);
  return mMaxConcurrentConnection;
}

// Includes sessions still being opened, so the sum can exceed the number of entries.
std::uint32_t qzPostgreConnectionPool::getConnectionCount() const {
  qzMutexLocker lock(mMutex);
  return static_cast<std::uint32_t>(mEntries.size()) + mOpening;
}

std::uint32_t qzPostgreConnectionPool::getIdleConnectionCount() const {
  qzMutexLocker lock(mMutex);
  return static_cast<std::uint32_t>(std::count_if(
      mEntries.begin(), mEntries.end(), [](const Entry& entry) { return !entry.mBorrowed; }));
}

} // namespace qz::pg
