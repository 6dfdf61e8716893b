#pragma once

#include <HttpKit/HttpKitExport.h>

#include <cstdint>
#include <string>

namespace qz {
class Url;
}

namespace qz::http {

class HttpConnection;
class HttpConnectionPool;

/// A scoped borrow: takes a connection for a host and port and gives it back
/// (filed under what it really used last) when it goes out of scope.
class HTTPKIT_EXPORT HttpConnectionLocker {
public:
  HttpConnectionLocker(HttpConnectionPool* pool, const std::string& host, std::uint16_t port);
  HttpConnectionLocker(HttpConnectionPool* pool, const qz::Url& url);
  /// No pool: the locker owns the connection and deletes it.
  explicit HttpConnectionLocker(HttpConnection* connection);
  ~HttpConnectionLocker();
  HttpConnectionLocker(const HttpConnectionLocker&) = delete;
  HttpConnectionLocker& operator=(const HttpConnectionLocker&) = delete;

  HttpConnection* operator->() const { return mConnection; }
  operator HttpConnection*() const { return mConnection; }

private:
  void setConnection(HttpConnectionPool* pool, const std::string& host, std::uint16_t port);

  HttpConnection* mConnection = nullptr;
  HttpConnectionPool* mPool = nullptr;
  std::string mDeclaredHost;
  std::uint16_t mDeclaredPort = 0;
  std::string mBorrowHost;
  std::uint16_t mBorrowPort = 0;
};

} // namespace qz::http
