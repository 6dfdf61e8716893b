/*
 * Keeps idle connections for reuse by host and port. Borrowing removes an entry from the list, so
 * a connection has one user at a time; releasing resets it and puts it back in front. Old or
 * surplus entries are deleted on release, on changes of the limits and by a periodic callback, all
 * under one mutex.
 */
#include "HttpKitPrivate.h"

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionPool.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzThreadPeriodicalUpdater.h>

namespace qz::http {

HttpConnectionPool::HttpConnectionPool() {
  if (auto* updater = impl::GetPeriodicUpdater()) updater->addCallback(&UpdatePool, this);
}

HttpConnectionPool::~HttpConnectionPool() {
  // Unregister first: the periodic thread holds its own lock, then ours.
  if (auto* updater = impl::GetPeriodicUpdater()) updater->removeCallback(&UpdatePool, this);
  qzMutexLocker locker(mMutex, true);
  for (Entry& entry : mIdle) delete entry.mConnection;
  mIdle.clear();
}

HttpConnection* HttpConnectionPool::getHttpConnection(const std::string& host,
                                                      std::uint16_t port) {
  {
    qzMutexLocker locker(mMutex, true);
    for (auto it = mIdle.begin(); it != mIdle.end(); ++it) {
      // The search starts at the most recently released entry, whose session is the likeliest to
      // be still open.
      if (it->mPort == port && it->mHost == host) {
        HttpConnection* connection = it->mConnection;
        mIdle.erase(it);
        return connection;
      }
    }
  }
  // The limit counts idle connections only, so borrowing never waits or fails for it.
  return new HttpConnection(true);
}

void HttpConnectionPool::releaseHttpConnection(HttpConnection* connection) {
  if (connection == nullptr) return;
  const qz::Url& last = connection->getLastUrl();
  // Never used for a transfer: it has no open session and no host to file it under.
  if (last.getHost().empty()) {
    delete connection;
    return;
  }
  // Copies, because the reset below rewrites the URL that last refers to.
  const std::string host = last.getHost();
  const std::uint16_t port = last.getPort();
  // Only the open session is shared with the next borrower: another user's
  // token, verification policy or cookies must never reach its requests.
  connection->resetForNextBorrower();
  qzMutexLocker locker(mMutex, true);
  // Adding in front keeps the list ordered from newest to oldest, which the clean-up relies on.
  mIdle.push_front({connection, qzSystemUtils::GetTimeBaseMs(), host, port});
  updateConnectionPoolImpl();
}

void HttpConnectionPool::setKeepOpenDurationSec(std::uint32_t seconds) {
  qzMutexLocker locker(mMutex, true);
  // In 64 bits: a product in 32 bits wraps above 4294967 s.
  mKeepOpenMs = std::uint64_t(seconds) * 1000u;
  updateConnectionPoolImpl();
}

void HttpConnectionPool::setMaxPendingConnection(std::uint32_t count) {
  qzMutexLocker locker(mMutex, true);
  // At least one idle connection may stay, even for a count of 0.
  mMaxConnections = count <= 1 ? 1 : count;
  updateConnectionPoolImpl();
}

void HttpConnectionPool::ensureAtLeastMaxConcurrentConnection(std::uint32_t count) {
  qzMutexLocker locker(mMutex, true);
  if (mMaxConnections < count) mMaxConnections = count;
}

void HttpConnectionPool::UpdatePool(void* pool) {
  auto* self = static_cast<HttpConnectionPool*>(pool);
  qzMutexLocker locker(self->mMutex, true);
  self->updateConnectionPoolImpl();
}

// The caller must hold mMutex.
void HttpConnectionPool::updateConnectionPoolImpl() {
  if (mIdle.empty()) return;
  const std::int64_t now = qzSystemUtils::GetTimeBaseMs();
  const auto expired = [&](const Entry& entry) {
    return now - entry.mReleaseMs > static_cast<std::int64_t>(mKeepOpenMs);
  };
  // The oldest entry is at the back; if it has not expired, none has. With 30 s to keep, an entry
  // idle for 30000 ms stays and one idle for 30001 ms goes.
  if (expired(mIdle.back())) {
    for (auto it = mIdle.begin(); it != mIdle.end();) {
      if (expired(*it)) {
        delete it->mConnection;
        it = mIdle.erase(it);
      } else {
        ++it;
      }
    }
  }
  while (mIdle.size() > mMaxConnections) {
    delete mIdle.back().mConnection;
    mIdle.pop_back();
  }
}

} // namespace qz::http
