/*
 * Holds a connection for the life of the locker object: it is borrowed from a pool or taken over
 * from the caller, and the destructor gives it back or deletes it.
 */
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/Url.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace qz::http {

HttpConnectionLocker::HttpConnectionLocker(HttpConnectionPool* pool, const std::string& host,
                                           std::uint16_t port) {
  setConnection(pool, host, port);
}

HttpConnectionLocker::HttpConnectionLocker(HttpConnectionPool* pool, const qz::Url& url) {
  setConnection(pool, url.getHost(), url.getPort());
}

// Takes ownership: with no pool to return to, the destructor deletes the connection.
HttpConnectionLocker::HttpConnectionLocker(HttpConnection* connection)
    : mConnection(connection) {}

void HttpConnectionLocker::setConnection(HttpConnectionPool* pool, const std::string& host,
                                         std::uint16_t port) {
  mPool = pool;
  mDeclaredHost = host;
  mDeclaredPort = port;
  mConnection = pool->getHttpConnection(host, port);
  // Remembers where the connection last went. A new connection has an empty host, which turns off
  // the comparison in the destructor.
  mBorrowHost = mConnection->getLastUrl().getHost();
  mBorrowPort = mConnection->getLastUrl().getPort();
}

HttpConnectionLocker::~HttpConnectionLocker() {
  if (mPool == nullptr) {
    delete mConnection;
    return;
  }
  const qz::Url& last = mConnection->getLastUrl();
  // A mismatch is only logged. The pool files the connection under the host and port it last used,
  // not the declared ones.
  if (!mBorrowHost.empty() &&
      (mDeclaredHost != last.getHost() || last.getHost() != mBorrowHost ||
       last.getPort() != mDeclaredPort || last.getPort() != mBorrowPort)) {
    qzLogObject(DEBUG, nullptr, qzLog::editPtr())
        << "Http connection from pool was used with an other host/port '"
        << last.toDisplayableUrl() << "' than the one declared " << mDeclaredHost << ":"
        << mDeclaredPort;
  }
  mPool->releaseHttpConnection(mConnection);
  mPool = nullptr;
}

} // namespace qz::http
