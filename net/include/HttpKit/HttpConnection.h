#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Url.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace qz::http {

class HttpProxyFinder;

namespace impl {
struct ConnectionAccess;
} // namespace impl

/// One HTTP(S) transfer at a time over one libcurl easy handle kept between
/// calls, so that consecutive requests to a server reuse the open TCP and TLS
/// connection.
///
/// Threads: one thread at a time per connection (no lock); libcurl calls the
/// setup function's callbacks on that thread, inside getHttpData, which must
/// not be re-entered from them. Failures return false and leave a text for
/// getLastErrorMsg; nothing is thrown.
class HTTPKIT_EXPORT HttpConnection {
public:
  /// The transport settings turned into libcurl options before each transfer.
  struct HTTPKIT_EXPORT ConnectionParameters {
    ConnectionParameters();
    ConnectionParameters(const ConnectionParameters& other);
    ConnectionParameters& operator=(const ConnectionParameters& other);
    ~ConnectionParameters();

    /// Sets every option even after a failed one; 0, or the OR of libcurl's results.
    int applyParameters(void* curl, const qz::Url& url, HttpProxyFinder& finder) const;

    std::int32_t mConnectTimeoutSec = 10;
    std::int32_t mMaxSendSpeed = 0;
    std::int32_t mMaxRecvSpeed = 0;
    std::int32_t mLowSpeedLimit = 10;
    std::int32_t mLowSpeedTimeSec = 10;
    std::int32_t mTcpKeepAliveSec = -1;
    std::int32_t mMaxRedirections = 3;
    SSLValidatePolicy mSSLValidatePolicy = SVP_DefaultBehavior;
    HostNameResolutionPolicy mHostNameResolutionPolicy = HNRP_Default;
    ProxyPolicy mProxyPolicy = PP_Default;
    qz::Url mManualProxyUrl{qz::Url::CS_Empty};
    /// 0 off, 1 trace collected, 2 collected and logged (DEBUG "curl") after
    /// each transfer, with credentials and cookies masked.
    std::int32_t mVerboseLevel = 0;
    bool mFollowRedirections = true;
    bool mKeepCookies = true;
  };

  /// Installs the transfer's options; may append header lines for this
  /// transfer; 0 to go on.
  using tSetupFunction = int (*)(void* curl, void* userData, std::list<std::string>& headers);

  explicit HttpConnection(bool flag = true);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  /// Appends unless the same line is there.
  void addCommonHeader(const std::string& line);
  void setCommonHeaders(const std::list<std::string>& lines);
  const std::list<std::string>& getCommonHeaders() const;

  const ConnectionParameters& getConnectionParameters() const;
  ConnectionParameters& editConnectionParameters();
  void setConnectionParameters(const ConnectionParameters& parameters);

  /// One transfer. True when libcurl completed it with the expected status
  /// (less than 1: any) and content type (empty: any); without a setup
  /// function, also only when the reply's header block ended (a setup
  /// function that installs its own header function checks that itself,
  /// as the library's helpers do). `userData` is the
  /// progress, write and read data of the transfer: a setup function installs
  /// the write (and read) functions that go with it, as the handle keeps what
  /// an earlier transfer set; only the header and seek functions, whose data
  /// is not the user data, are cleared before each setup. Without a setup
  /// function the body is dropped.
  bool getHttpData(const qz::Url& url, const std::string& expectedType, long expectedCode,
                   tSetupFunction setup, void* userData);
  /// Releases the easy handle: the next transfer opens a new connection.
  void clearConnection();

  std::string getLastErrorMsg() const;
  long getLastHttpReturnCode() const;
  std::string getLastReceivedType() const;
  const std::string& getLastDebugInformations() const;
  bool isLastCallTimedOut() const;
  bool isLastCallUnableToVerifyPeer() const;

private:
  friend class HttpConnectionPool;
  friend class HttpConnectionLocker;
  friend struct impl::ConnectionAccess;
  struct Impl;

  const qz::Url& getLastUrl() const;
  /// What a pooled connection is handed to its next borrower with: the
  /// defaults of a new connection (parameters, no common headers, no
  /// cookies, no last error, the handle's options as a new handle has them),
  /// only the open TCP and TLS session kept.
  HTTPKIT_NO_EXPORT void resetForNextBorrower();
  bool setupConnection(const qz::Url& url);
  bool getHttpDataImpl(const std::string& encodedUrl, const std::string& expectedType,
                       long expectedCode, bool hostIsName, bool& retry, tSetupFunction setup,
                       void* userData);

  std::unique_ptr<Impl> mImpl;
  bool mFlag;
};

} // namespace qz::http
