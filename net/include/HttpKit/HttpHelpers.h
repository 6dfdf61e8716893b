#pragma once

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpKitExport.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace qz {
class qzIoDevice;
class Url;
} // namespace qz

namespace qz::http {

/// One complete request (GET, HEAD, DELETE, POST, PUT) on a connection the
/// caller holds, on the caller's thread. Every helper returns true when the
/// request succeeded with the expected status (200 for GET, HEAD and DELETE;
/// the caller's code for POST and PUT, 0 accepting any). `parameters` replace
/// the connection's for this call only, `headers` add lines for this call
/// only, and another thread may raise `*cancel` to stop a transfer at its
/// next received or sent block (a qz::qzCancelFlag's `pointer()`: the
/// helpers read it with qz::qzCancelFlag::IsRaised). Without a result of its
/// own, a failure is logged as DEBUG "http" (never for a 404 or a cancelled
/// call).
class HTTPKIT_EXPORT HttpHelpers {
public:
  /// Where the answer goes; the caller owns what the pointers designate.
  struct HTTPKIT_EXPORT HttpResult {
    std::string* mBody = nullptr;             // cleared, then the body
    qz::qzIoDevice* mBodyDevice = nullptr;    // the body, block by block; a block it does not take whole fails the call
    std::string* mErrorMessage = nullptr;     // the connection's getLastErrorMsg
    std::map<std::string, std::string>* mHeaders = nullptr; // lower-case names, first value kept
    long mHttpCode = 0;
    std::uint64_t mReceivedBytes = 0;

  private:
    friend class HttpHelpers;
    void clearResultAttributes();
    void setResults(const HttpConnection& connection);
  };

  using tHeaders = std::list<std::string>;
  using tParameters = HttpConnection::ConnectionParameters;

  static bool HttpGet(HttpConnection& connection, const qz::Url& url, HttpResult* result = nullptr,
                      const tParameters* parameters = nullptr, const tHeaders* headers = nullptr,
                      const bool* cancel = nullptr);
  /// The cancel flag only takes part in the logging rule.
  static bool HttpHead(HttpConnection& connection, const qz::Url& url,
                       HttpResult* result = nullptr, const tParameters* parameters = nullptr,
                       const tHeaders* headers = nullptr, const bool* cancel = nullptr);
  /// The cancel flag only takes part in the logging rule.
  static bool HttpDelete(HttpConnection& connection, const qz::Url& url,
                         HttpResult* result = nullptr, const tParameters* parameters = nullptr,
                         const tHeaders* headers = nullptr, const bool* cancel = nullptr);
  /// Content-Type:application/octet-stream unless a header line names one.
  static bool HttpPost(const char* body, std::uint64_t length, HttpConnection& connection,
                       const qz::Url& url, std::uint8_t expectedCode,
                       HttpResult* result = nullptr, const tParameters* parameters = nullptr,
                       const tHeaders* headers = nullptr, const bool* cancel = nullptr);
  static bool HttpPost(HttpConnection& connection, const qz::Url& url, const std::string& body,
                       std::uint8_t expectedCode, HttpResult* result = nullptr,
                       const tParameters* parameters = nullptr, const tHeaders* headers = nullptr,
                       const bool* cancel = nullptr);
  /// Always Content-Type:application/json.
  static bool HttpPostJson(HttpConnection& connection, const qz::Url& url, const char* body,
                           std::uint64_t length, std::uint8_t expectedCode,
                           HttpResult* result = nullptr, const tParameters* parameters = nullptr,
                           const tHeaders* headers = nullptr, const bool* cancel = nullptr);
  static bool HttpPut(HttpConnection& connection, const qz::Url& url, const std::string& body,
                      std::uint8_t expectedCode, HttpResult* result = nullptr,
                      const tParameters* parameters = nullptr, const tHeaders* headers = nullptr,
                      const bool* cancel = nullptr);
  static bool HttpPutJson(HttpConnection& connection, const qz::Url& url, const char* body,
                          std::uint64_t length, std::uint8_t expectedCode,
                          HttpResult* result = nullptr, const tParameters* parameters = nullptr,
                          const tHeaders* headers = nullptr, const bool* cancel = nullptr);
  /// A GET whose body goes into `out`; with body bytes it sends them with the
  /// GET method (as searches need), JSON-typed when `jsonBody`.
  static bool HttpGetJson(HttpConnection& connection, const qz::Url& url, std::string& out,
                          HttpResult* result = nullptr, const tParameters* parameters = nullptr,
                          const tHeaders* headers = nullptr, const bool* cancel = nullptr,
                          const char* body = nullptr, std::uint64_t length = 0,
                          bool jsonBody = false);
  static bool HttpGetJson(HttpConnection& connection, const qz::Url& url, std::string& out,
                          HttpResult* result, const tParameters* parameters,
                          const tHeaders* headers, const bool* cancel, const std::string* body,
                          bool jsonBody);

private:
  struct CallRecord;
  static bool Run(const char* verb, HttpConnection& connection, const qz::Url& url,
                  HttpResult* result, const tParameters* parameters, const tHeaders* headers,
                  CallRecord& record, long expectedCode, const bool* cancel);
  /// `transferCancel` reaches the transfer, `cancel` the logging rule; with
  /// `out` the body goes there in place of the result's.
  static bool Call(const char* verb, HttpConnection& connection, const qz::Url& url,
                   HttpResult* result, const tParameters* parameters, const tHeaders* headers,
                   CallRecord& record, long expectedCode, const bool* transferCancel,
                   const bool* cancel, std::string* out = nullptr);
  static bool GenericCall(HttpConnection& connection, const qz::Url& url, HttpResult& result,
                          const tParameters* parameters, const tHeaders* headers,
                          CallRecord& record, long expectedCode, const bool* cancel);
};

} // namespace qz::http
