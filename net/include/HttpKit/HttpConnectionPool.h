#pragma once

#include <HttpKit/HttpKitExport.h>

#include <cstdint>
#include <list>
#include <string>

#include <qzSystem/qzMutex.h>

namespace qz::http {

class HttpConnection;

/// Idle connections filed by the host and port they last talked to, so that
/// the next request to that server may find its TCP and TLS session open.
/// Idle ones are closed after the keep-open duration (default 10 s) by a purge
/// after every release and every 2 s on the library's periodic thread; at
/// most `getMaxConcurrentConnection` idle ones are kept (default 1).
///
/// Create it while the library is initialised and destroy it before the
/// library ends. Any thread may borrow and release.
class HTTPKIT_EXPORT HttpConnectionPool {
public:
  HttpConnectionPool();
  ~HttpConnectionPool();
  HttpConnectionPool(const HttpConnectionPool&) = delete;
  HttpConnectionPool& operator=(const HttpConnectionPool&) = delete;

  /// The most recently released connection for exactly this host and port,
  /// or a new one; never null. Either way it starts as a new connection does
  /// (default parameters, no common headers, no cookies); only its open TCP
  /// and TLS session may be one an earlier borrower used. The caller owns it
  /// until it gives it back.
  HttpConnection* getHttpConnection(const std::string& host, std::uint16_t port);
  /// Files it under the host and port of its last URL; a connection that never
  /// made a transfer is deleted.
  void releaseHttpConnection(HttpConnection* connection);

  void setKeepOpenDurationSec(std::uint32_t seconds);
  /// 0 and 1 both mean one.
  void setMaxPendingConnection(std::uint32_t count);
  /// Raises the maximum, never lowers it.
  void ensureAtLeastMaxConcurrentConnection(std::uint32_t count);
  std::uint32_t getMaxConcurrentConnection() const { return mMaxConnections; }

private:
  struct Entry {
    HttpConnection* mConnection;
    std::int64_t mReleaseMs;
    std::string mHost;
    std::uint16_t mPort;
  };

  static void UpdatePool(void* pool);
  void updateConnectionPoolImpl();

  qzMutex mMutex;
  std::list<Entry> mIdle; // most recently released first
  std::uint64_t mKeepOpenMs = 10000;
  std::uint32_t mMaxConnections = 1;
};

} // namespace qz::http
