#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/SslVerificationExemptions.h>

#include "CouchTestSupport.h"
#include "HttpKitTestServer.h"
#include "QzLogCapture.h"

#include <qzSystem/qzIoDevice.h>

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <map>

using namespace qz::http;
using qztest::TestServer;

namespace {

const TestServer& Server() { return TestServer::Get(); }

qz::Url Http(const std::string& path, const std::string& tag = "") {
  return TestServer::At(Server().mHttp, path, tag);
}

// The server's view of a request sent to /echo.
qz::qzVariant::qzVariantMapImpl Echo(const std::string& body) {
  qz::qzVariant::qzVariantMapImpl map;
  EXPECT_TRUE(qz::json::ParseJsonMap(body, map)) << body;
  return map;
}

std::string Header(const qz::qzVariant::qzVariantMapImpl& echo, const std::string& name) {
  return echo.getValuePath(("headers/" + name).c_str(), qz::qzVariant(), '/').toString();
}

int CountLines(const qztest::LogCapture& log, const std::string& qualifier) {
  int count = 0;
  for (const auto& line : log.lines()) count += line.qualifier == qualifier;
  return count;
}

} // namespace

TEST(ConnectionTest, KeepAliveGetsShareOneTcpConnection) {
  for (const char* scheme : {"http", "https"}) {
    const std::string tag = qztest::TestTag() + "." + scheme;
    const bool secure = std::string(scheme) == "https";
    const qz::Url url = TestServer::At(secure ? Server().mHttps : Server().mHttp, "hello", tag,
                                       scheme, secure ? "localhost" : "127.0.0.1");
    HttpConnection connection;
    std::string body;
    HttpHelpers::HttpResult result;
    result.mBody = &body;
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(HttpHelpers::HttpGet(connection, url, &result))
          << i << " " << connection.getLastErrorMsg();
      ASSERT_EQ(body, "hello");
    }
    EXPECT_EQ(result.mReceivedBytes, 5u);
    EXPECT_EQ(connection.getLastErrorMsg(), "Http return code 200 ");
    EXPECT_EQ(TestServer::Stats(tag)["connections"].toInteger(), 1) << scheme;
  }
}

TEST(ConnectionTest, StatusCodesAndTheLoggingRule) {
  struct Case {
    const char* path;
    bool logged; // without a result of the caller's
  } cases[] = {{"status/404", false}, {"status/500", true}};
  for (const Case& c : cases) {
    HttpConnection connection;
    HttpHelpers::HttpResult result;
    std::string error;
    result.mErrorMessage = &error;
    qztest::LogCapture log;
    EXPECT_FALSE(HttpHelpers::HttpGet(connection, Http(c.path), &result));
    EXPECT_EQ(result.mHttpCode, std::stol(std::string(c.path).substr(7)));
    EXPECT_EQ(CountLines(log, "http"), 0) << "a caller with a result gets no line";
    EXPECT_EQ(error.rfind("HttpConnection error : bad html response code, got ", 0), 0u) << error;
    EXPECT_FALSE(HttpHelpers::HttpGet(connection, Http(c.path)));
    EXPECT_EQ(CountLines(log, "http"), c.logged ? 1 : 0) << c.path;
  }
  // With no expected code any completed reply succeeds, 404 included.
  HttpConnection connection;
  EXPECT_TRUE(connection.getHttpData(Http("status/404"), "", 0, nullptr, nullptr));
  EXPECT_EQ(connection.getLastHttpReturnCode(), 404);
  // Only HTTP and HTTPS are spoken.
  EXPECT_FALSE(connection.getHttpData(qz::Url("file:///etc/hostname"), "", 0, nullptr, nullptr));
  EXPECT_NE(connection.getLastErrorMsg().find("Curl error : 1 "), std::string::npos)
      << connection.getLastErrorMsg();
}

TEST(ConnectionTest, ExpectedCodeAndContentType) {
  HttpConnection connection;
  HttpHelpers::HttpResult result;
  std::string error;
  result.mErrorMessage = &error;
  EXPECT_FALSE(HttpHelpers::HttpPost(connection, Http("echo"), std::string("x"), 201, &result));
  const std::string url = Http("echo").toDisplayableUrl();
  EXPECT_EQ(error, "HttpConnection error : bad html response code, got 200, expect 201 " + url +
                       " Http return code 200 ");
  EXPECT_TRUE(HttpHelpers::HttpPost(connection, Http("echo"), std::string("x"), 0, &result));

  EXPECT_TRUE(connection.getHttpData(Http("json"), "application/json", 200, nullptr, nullptr));
  EXPECT_FALSE(connection.getHttpData(Http("hello"), "text/plain", 200, nullptr, nullptr));
  EXPECT_EQ(connection.getLastReceivedType(), "text/plain; charset=utf-8");
  EXPECT_EQ(connection.getLastErrorMsg().rfind(
                "HttpConnection error : bad content type, got text/plain; charset=utf-8, expect "
                "text/plain ",
                0),
            0u)
      << connection.getLastErrorMsg();
}

TEST(ConnectionTest, MethodsBodiesAndContentTypes) {
  HttpConnection connection;
  connection.addCommonHeader("X-Common: 1");
  connection.addCommonHeader("X-Common: 1");
  EXPECT_EQ(connection.getCommonHeaders().size(), 1u);
  std::string body;
  HttpHelpers::HttpResult result;
  result.mBody = &body;
  const std::string json = "{\"k\":\"v\"}";
  struct Case {
    std::function<bool()> call;
    const char* method;
    const char* body;
    const char* type;
  } cases[] = {
      {[&] { return HttpHelpers::HttpPostJson(connection, Http("echo"), json.data(), json.size(),
                                              200, &result); },
       "POST", "{\"k\":\"v\"}", "application/json"},
      {[&] { return HttpHelpers::HttpPost(connection, Http("echo"), std::string("raw"), 200,
                                          &result); },
       "POST", "raw", "application/octet-stream"},
      {[&] {
         const std::list<std::string> headers{"content-type: text/csv"};
         return HttpHelpers::HttpPost(connection, Http("echo"), std::string("a,b"), 200, &result,
                                      nullptr, &headers);
       },
       "POST", "a,b", "text/csv"},
      {[&] { return HttpHelpers::HttpPut(connection, Http("echo"), std::string("put"), 200,
                                         &result); },
       "PUT", "put", "application/octet-stream"},
      {[&] { return HttpHelpers::HttpPutJson(connection, Http("echo"), json.data(), json.size(),
                                             200, &result); },
       "PUT", "{\"k\":\"v\"}", "application/json"},
      {[&] { return HttpHelpers::HttpDelete(connection, Http("echo"), &result); }, "DELETE", "",
       "application/octet-stream"},
      {[&] { return HttpHelpers::HttpGetJson(connection, Http("echo"), body, &result, nullptr,
                                             nullptr, nullptr, json.data(), json.size(), true); },
       "GET", "{\"k\":\"v\"}", "application/json"},
      {[&] { return HttpHelpers::HttpGet(connection, Http("echo"), &result); }, "GET", "",
       "application/octet-stream"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.call()) << c.method << " " << c.body;
    const auto echo = Echo(body);
    EXPECT_EQ(echo.getValue("method", qz::qzVariant()).toString(), c.method);
    EXPECT_EQ(echo.getValue("body", qz::qzVariant()).toString(), c.body) << c.method;
    EXPECT_EQ(Header(echo, "content-type"), c.type) << c.method << " " << c.body;
    EXPECT_EQ(Header(echo, "x-common"), "1");
    EXPECT_EQ(Header(echo, "connection"), "Keep-Alive");
  }
  EXPECT_TRUE(HttpHelpers::HttpHead(connection, Http("hello"), &result));
  EXPECT_EQ(body, "");
  EXPECT_EQ(result.mHttpCode, 200);
}

TEST(ConnectionTest, ResponseHeadersKeepTheFirstValueInLowerCase) {
  HttpConnection connection;
  std::map<std::string, std::string> headers;
  HttpHelpers::HttpResult result;
  result.mHeaders = &headers;
  ASSERT_TRUE(HttpHelpers::HttpGet(connection, Http("dupheader"), &result));
  EXPECT_EQ(headers["x-dup"], "first");
  EXPECT_EQ(headers["content-length"], "3");
  EXPECT_TRUE(headers.count("HTTP/1.1 200 OK"));
  EXPECT_EQ(headers["HTTP/1.1 200 OK"], "");
}

namespace {

// A body device that only counts what it takes; `mSeen` bytes so far.
class CountingDevice : public qz::qzIoDevice {
public:
  std::uint64_t readBytes(char*, std::uint64_t) override { return 0; }
  bool hasError() const override { return false; }
  bool atEnd() const override { return false; }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return 0; }
  std::uint64_t tellp() override { return mSeen; }
  std::uint64_t mSeen = 0;
};

// A body device that raises the caller's cancel flag once enough has arrived.
class CancellingDevice : public CountingDevice {
public:
  CancellingDevice(bool& flag, std::uint64_t after) : mFlag(flag), mAfter(after) {}
  std::uint64_t writeBytes(const char*, std::uint64_t count) override {
    mSeen += count;
    if (mSeen >= mAfter) mFlag = true;
    return count;
  }

private:
  bool& mFlag;
  std::uint64_t mAfter;
};

// A body device that takes no more than 1 MiB.
class FullDevice : public CountingDevice {
public:
  std::uint64_t writeBytes(const char*, std::uint64_t count) override {
    if (mSeen + count > (1u << 20)) return 0;
    mSeen += count;
    return count;
  }
};

} // namespace

TEST(ConnectionTest, CancelFlagStopsALongDownload) {
  HttpConnection connection;
  bool cancel = false;
  CancellingDevice device(cancel, 1 << 20);
  HttpHelpers::HttpResult result;
  result.mBodyDevice = &device;
  EXPECT_FALSE(HttpHelpers::HttpGet(connection, Http("bytes/1073741824"), &result, nullptr,
                                    nullptr, &cancel));
  EXPECT_LT(result.mReceivedBytes, std::uint64_t(64) << 20);
  EXPECT_GE(device.mSeen, std::uint64_t(1) << 20);
  // The connection works again afterwards.
  EXPECT_TRUE(HttpHelpers::HttpGet(connection, Http("hello")));

  // Another thread raises the flag; a cancelled call without result logs nothing.
  cancel = false;
  qztest::LogCapture log;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::atomic_ref<bool>(cancel).store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(HttpHelpers::HttpGet(connection,
                                    Http("bytes/" + std::to_string(std::uint64_t(64) << 30)),
                                    nullptr, nullptr, nullptr, &cancel));
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(CountLines(log, "http"), 0);
}

// A body device that takes no more (full, or at its owner's limit) ends the
// transfer as a failure at once, not after the whole answer came.
TEST(ConnectionTest, ABodyDeviceThatRefusesBytesStopsTheDownload) {
  FullDevice device;
  HttpConnection connection;
  HttpHelpers::HttpResult result;
  result.mBodyDevice = &device;
  EXPECT_FALSE(HttpHelpers::HttpGet(connection, Http("bytes/1073741824"), &result));
  EXPECT_LE(device.mSeen, std::uint64_t(1) << 20);
  EXPECT_LT(result.mReceivedBytes, std::uint64_t(64) << 20);
  EXPECT_TRUE(HttpHelpers::HttpGet(connection, Http("hello")));
}

// A server that sends its headers and then nothing: no data moves, so only
// the progress callback can see the flag. Each helper a caller cancels with.
TEST(ConnectionTest, CancelFlagStopsAReplyStalledAfterItsHeaders) {
  const std::string key = qztest::TestTag();
  const std::string stalled =
      R"({"status": 200, "chunks": ["{}"], "stall_after": 0, "stall_ms": 15000, "stall_times": 1})";
  qztest::Canned(key, "{\"get\": " + stalled + ", \"put\": " + stalled + ", \"post\": " +
                          stalled + "}");
  const auto at = [&](const std::string& route) {
    return TestServer::At(Server().mHttp, "canned/" + key + "/" + route);
  };
  const std::string body = "{}";
  const std::function<bool(HttpConnection&, const bool*)> calls[] = {
      [&](HttpConnection& connection, const bool* cancel) {
        std::string out;
        HttpHelpers::HttpResult result;
        return HttpHelpers::HttpGetJson(connection, at("get"), out, &result, nullptr, nullptr,
                                        cancel);
      },
      [&](HttpConnection& connection, const bool* cancel) {
        HttpHelpers::HttpResult result;
        return HttpHelpers::HttpPutJson(connection, at("put"), body.data(), body.size(), 200,
                                        &result, nullptr, nullptr, cancel);
      },
      [&](HttpConnection& connection, const bool* cancel) {
        HttpHelpers::HttpResult result;
        return HttpHelpers::HttpPostJson(connection, at("post"), body.data(), body.size(), 200,
                                         &result, nullptr, nullptr, cancel);
      },
  };
  int index = 0;
  for (const auto& call : calls) {
    SCOPED_TRACE(index++);
    HttpConnection connection;
    bool cancel = false;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::atomic_ref<bool>(cancel).store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(call(connection, &cancel));
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST(ConnectionTest, PerCallParametersDoNotStay) {
  HttpConnection connection;
  connection.editConnectionParameters().mHostNameResolutionPolicy = HNRP_PreferIpv4;
  HttpConnection::ConnectionParameters once;
  once.mConnectTimeoutSec = 99;
  once.mHostNameResolutionPolicy = HNRP_PreferIpv6;
  // localhost over IPv6 may be refused: the call retries with any family.
  HttpHelpers::HttpGet(connection, TestServer::At(Server().mHttp, "hello", "", "http", "localhost"),
                       nullptr, &once);
  EXPECT_EQ(connection.getConnectionParameters().mConnectTimeoutSec, 10);
  EXPECT_EQ(connection.getConnectionParameters().mHostNameResolutionPolicy, HNRP_PreferIpv4);
}

TEST(ConnectionTest, NotInitialisedLibraryRefusesTransfers) {
  qz::terminateHttpKit();
  HttpConnection connection;
  qztest::LogCapture log;
  EXPECT_FALSE(connection.getHttpData(Http("hello"), "", 0, nullptr, nullptr));
  EXPECT_EQ(connection.getLastErrorMsg(), "HttpConnection error : Fail to setupconnection ");
  EXPECT_EQ(log.count("HttpKit library not initialized."), 1);
  qz::initializeHttpKit(true, HNRP_Whatever, PP_NoProxy);
  EXPECT_TRUE(connection.getHttpData(Http("hello"), "", 0, nullptr, nullptr));
}

// A reply cut at any byte, inside its headers too, fails: through the
// helpers (which read headers and bodies) and through a bare transfer.
TEST(ConnectionTest, EveryCutOfAReplyFails) {
  HttpConnection connection;
  std::string text;
  ASSERT_TRUE(HttpHelpers::HttpGetJson(connection, Http("truncate/full"), text));
  const int full = std::stoi(text);
  int succeeded = 0;
  for (int cut = 0; cut < full; ++cut) {
    const qz::Url url = Http("truncate/" + std::to_string(cut));
    std::string body, error;
    HttpHelpers::HttpResult result;
    result.mBody = &body;
    result.mErrorMessage = &error;
    const bool helped = HttpHelpers::HttpGet(connection, url, &result);
    const bool bare = connection.getHttpData(url, "", 0, nullptr, nullptr);
    succeeded += helped + bare;
    EXPECT_FALSE(helped) << cut << " " << result.mHttpCode << " '" << body << "'";
    EXPECT_FALSE(bare) << cut;
    EXPECT_FALSE(error.empty()) << cut;
    EXPECT_LE(body.size(), 26u);
  }
  EXPECT_EQ(succeeded, 0) << "of " << 2 * full << " cut transfers";
  EXPECT_TRUE(HttpHelpers::HttpGet(connection, Http("hello")));
  EXPECT_TRUE(connection.getHttpData(Http("hello"), "", 0, nullptr, nullptr));
}

namespace {

size_t KeepBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

int OnlyAWriteFunction(void* curl, void*, std::list<std::string>&) {
  return curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_WRITEFUNCTION, &KeepBody);
}

// A GET through the helpers, whose call record (the data of their header
// function) lives in a stack frame that is gone once they return.
[[gnu::noinline]] bool GetThroughTheHelpers(HttpConnection& connection) {
  std::map<std::string, std::string> headers;
  HttpHelpers::HttpResult result;
  result.mHeaders = &headers;
  return HttpHelpers::HttpGet(connection, Http("hello"), &result);
}

// A transfer run from a frame whose bytes cover where that record was.
[[gnu::noinline]] bool GetOverAFilledStack(HttpConnection& connection, std::string& body) {
  volatile char filler[16384];
  for (char& byte : const_cast<char(&)[16384]>(filler)) byte = '\xA5';
  return connection.getHttpData(Http("hello"), "", 200, &OnlyAWriteFunction, &body) &&
         filler[0] == '\xA5';
}

} // namespace

// A setup function that installs no header function gets none, never the
// one an earlier call left with a pointer into its finished call record.
TEST(ConnectionTest, AnEarlierCallsHeaderFunctionIsNotCalledAgain) {
  HttpConnection connection;
  ASSERT_TRUE(GetThroughTheHelpers(connection));
  std::string body;
  EXPECT_TRUE(GetOverAFilledStack(connection, body)) << connection.getLastErrorMsg();
  EXPECT_EQ(body, "hello");
}

TEST(ConnectionTest, RedirectionsAreFollowedButNeverFromHttpsToHttp) {
  HttpConnection connection;
  std::string body;
  HttpHelpers::HttpResult result;
  result.mBody = &body;
  qz::Url toHttp = Http("redirect");
  toHttp.editUrlParameters().emplace_back("to", Http("hello").toEncodedUrl());
  EXPECT_TRUE(HttpHelpers::HttpGet(connection, toHttp, &result));
  EXPECT_EQ(body, "hello");

  qz::SetSSLVerificationExemptHost("");
  qz::Url secure = TestServer::At(Server().mHttps, "redirect", "", "https", "localhost");
  secure.editUrlParameters().emplace_back("to", Http("hello").toEncodedUrl());
  EXPECT_FALSE(HttpHelpers::HttpGet(connection, secure, &result));
  EXPECT_EQ(body, "");
  qz::Url secureToSecure = TestServer::At(Server().mHttps, "redirect", "", "https", "localhost");
  secureToSecure.editUrlParameters().emplace_back(
      "to", TestServer::At(Server().mHttps, "hello", "", "https", "localhost").toEncodedUrl());
  EXPECT_TRUE(HttpHelpers::HttpGet(connection, secureToSecure, &result));
  EXPECT_EQ(body, "hello");
  qz::SetSSLVerificationExemptHost("127.0.0.1");
}

TEST(ConnectionTest, PeersAreVerifiedAgainstTheSystemRoots) {
  qz::SetSSLVerificationExemptHost("");
  struct Case {
    std::uint16_t port;
    const char* host;
    SSLValidatePolicy policy;
    bool ok;
  } cases[] = {
      {Server().mHttps, "localhost", SVP_DefaultBehavior, true},
      {Server().mHttps, "127.0.0.1", SVP_VerifyPeerAndHost, true},
      {Server().mForeign, "localhost", SVP_DefaultBehavior, false},
      {Server().mForeign, "127.0.0.1", SVP_DefaultBehavior, false},
      {Server().mForeign, "localhost", SVP_NoVerify, true},
  };
  for (const Case& c : cases) {
    HttpConnection connection;
    connection.editConnectionParameters().mSSLValidatePolicy = c.policy;
    HttpHelpers::HttpResult result;
    EXPECT_EQ(HttpHelpers::HttpGet(connection, TestServer::At(c.port, "hello", "", "https", c.host),
                                   &result),
              c.ok)
        << c.host << ":" << c.port << " " << connection.getLastErrorMsg();
    EXPECT_EQ(connection.isLastCallUnableToVerifyPeer(), !c.ok) << connection.getLastErrorMsg();
  }
  // The host named by the exemption setting is not checked.
  qz::SetSSLVerificationExemptHost("127.0.0.1");
  HttpConnection connection;
  EXPECT_TRUE(HttpHelpers::HttpGet(
      connection, TestServer::At(Server().mForeign, "hello", "", "https", "127.0.0.1")));
  EXPECT_FALSE(HttpHelpers::HttpGet(
      connection, TestServer::At(Server().mForeign, "hello", "", "https", "localhost")));
  // The exemption is for its host only: a redirection from it to another
  // host is not let through unchecked.
  qz::Url away = TestServer::At(Server().mForeign, "redirect", "", "https", "127.0.0.1");
  away.editUrlParameters().emplace_back(
      "to", TestServer::At(Server().mForeign, "hello", "", "https", "localhost").toEncodedUrl());
  std::string body;
  HttpHelpers::HttpResult result;
  result.mBody = &body;
  EXPECT_FALSE(HttpHelpers::HttpGet(connection, away, &result));
  EXPECT_EQ(body, "");
  qz::Url home = TestServer::At(Server().mForeign, "redirect", "", "https", "127.0.0.1");
  home.editUrlParameters().emplace_back(
      "to", TestServer::At(Server().mForeign, "hello", "", "https", "127.0.0.1").toEncodedUrl());
  EXPECT_TRUE(HttpHelpers::HttpGet(connection, home, &result)) << connection.getLastErrorMsg();
  EXPECT_EQ(body, "hello");
}

// A local server's address goes unchecked while every other address, the
// same host's other ports included, stays checked with verification on.
TEST(ConnectionTest, ExemptAddressesLeaveOnlyThemUnchecked) {
  qz::SetSSLVerificationExemptHost("");
  qz::SetSSLVerificationExemptAddresses(
      {{"127.0.0.1", Server().mHttps}, {"LOCALHOST", Server().mForeign}});
  ASSERT_TRUE(qz::IsVerifySSLCertByDefault());
  const struct {
    const char* host;
    std::uint16_t port;
    bool ok;
  } cases[] = {
      {"localhost", Server().mForeign, true},  // exempt, hosts compared without case
      {"127.0.0.1", Server().mForeign, false}, // same server, an address not exempt
  };
  HttpConnection connection;
  for (const auto& c : cases) {
    EXPECT_EQ(
        HttpHelpers::HttpGet(connection, TestServer::At(c.port, "hello", "", "https", c.host)),
        c.ok)
        << c.host << ":" << c.port << " " << connection.getLastErrorMsg();
    EXPECT_EQ(connection.isLastCallUnableToVerifyPeer(), !c.ok) << c.host << ":" << c.port;
  }
  // From the exempt address no redirection leads elsewhere unchecked.
  std::string body;
  HttpHelpers::HttpResult result;
  result.mBody = &body;
  qz::Url away = TestServer::At(Server().mForeign, "redirect", "", "https", "localhost");
  away.editUrlParameters().emplace_back(
      "to", TestServer::At(Server().mHttps, "hello", "", "https", "localhost").toEncodedUrl());
  EXPECT_FALSE(HttpHelpers::HttpGet(connection, away, &result));
  EXPECT_EQ(body, "");
  // An exemption withdrawn holds from the next request, to the URL just let through too.
  const qz::Url exempt = TestServer::At(Server().mForeign, "hello", "", "https", "localhost");
  EXPECT_TRUE(HttpHelpers::HttpGet(connection, exempt)) << connection.getLastErrorMsg();
  qz::SetSSLVerificationExemptAddresses({});
  EXPECT_FALSE(HttpHelpers::HttpGet(connection, exempt));
  qz::SetSSLVerificationExemptHost("127.0.0.1");
}

TEST(ConnectionTest, ProxiesByPolicy) {
  HttpConnection connection;
  std::string body;
  HttpHelpers::HttpResult result;
  result.mBody = &body;
  auto& parameters = connection.editConnectionParameters();
  parameters.mProxyPolicy = PP_ManualProxy;
  parameters.mManualProxyUrl = TestServer::At(Server().mProxy, "");
  ASSERT_TRUE(HttpHelpers::HttpGet(connection, Http("echo"), &result));
  EXPECT_EQ(Header(Echo(body), "via"), "httpkit-test-proxy");

  // HTTPS goes through a CONNECT tunnel, still verified end to end.
  qz::SetSSLVerificationExemptHost("");
  qz::qzVariant::qzVariantMapImpl before, after;
  HttpConnection direct;
  ASSERT_TRUE(HttpGetJsonMap(direct, Http("proxystats"), before));
  EXPECT_TRUE(HttpHelpers::HttpGet(
      connection, TestServer::At(Server().mHttps, "hello", "", "https", "localhost"), &result));
  EXPECT_EQ(body, "hello");
  ASSERT_TRUE(HttpGetJsonMap(direct, Http("proxystats"), after));
  EXPECT_GT(after["connects"].toInteger(), before["connects"].toInteger());
  qz::SetSSLVerificationExemptHost("127.0.0.1");

  // An invalid manual proxy: direct connection and one DEBUG line per call.
  parameters.mManualProxyUrl = qz::Url(qz::Url::CS_Empty);
  qztest::LogCapture log;
  ASSERT_TRUE(HttpHelpers::HttpGet(connection, Http("echo"), &result));
  EXPECT_EQ(Header(Echo(body), "via"), "");
  EXPECT_EQ(log.count("Manual proxy url is invalid :// disable proxy for this call"), 1);

  // The automatic policy reads the environment.
  parameters.mProxyPolicy = PP_AutomaticProxy;
  setenv("http_proxy", ("127.0.0.1:" + std::to_string(Server().mProxy)).c_str(), 1);
  ASSERT_TRUE(HttpHelpers::HttpGet(connection, Http("echo"), &result));
  EXPECT_EQ(Header(Echo(body), "via"), "httpkit-test-proxy");
  setenv("no_proxy", "127.0.0.1", 1);
  ASSERT_TRUE(HttpHelpers::HttpGet(connection, Http("echo"), &result));
  EXPECT_EQ(Header(Echo(body), "via"), "");
  unsetenv("http_proxy");
  unsetenv("no_proxy");
}

TEST(ConnectionTest, TracesMaskCredentialsAndCookies) {
  HttpConnection connection;
  connection.editConnectionParameters().mVerboseLevel = 2;
  const std::list<std::string> headers{"Authorization: Bearer tok3n-secret"};
  qztest::LogCapture log;
  ASSERT_TRUE(HttpHelpers::HttpGet(connection, Http("cookie"), nullptr, nullptr, &headers));
  qz::Url withQuery = Http("hello");
  withQuery.setUrlParameters({{"a", "1"}, {"api_secret", "qu3ry-secret"}});
  withQuery.setCredentialsOnQueryParameter("someone", "pa55-secret", "admin");
  ASSERT_TRUE(HttpHelpers::HttpGet(connection, withQuery, nullptr, nullptr, &headers));
  std::string trace;
  for (const auto& line : log.lines())
    if (line.qualifier == "curl") trace += line.message;
  EXPECT_NE(trace.find("Curl debug output \n"), std::string::npos);
  EXPECT_NE(trace.find("> GET /hello?a=1&api_secret=********&user=********&password=********&"
                       "authdbname=admin HTTP/1.1\r\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("qu3ry-secret"), std::string::npos);
  EXPECT_EQ(trace.find("pa55-secret"), std::string::npos);
  EXPECT_NE(trace.find("Authorization: ********\r\n"), std::string::npos);
  EXPECT_NE(trace.find("Set-Cookie: ********\r\n"), std::string::npos);
  EXPECT_NE(trace.find("Cookie: ********\r\n"), std::string::npos);
  EXPECT_EQ(trace.find("tok3n-secret"), std::string::npos);
  EXPECT_EQ(trace.find("cookievalue"), std::string::npos);
  EXPECT_NE(connection.getLastDebugInformations().find("< HTTP/1.1 200 OK"), std::string::npos);

  // A redirection names its target twice in the trace: the Location header
  // and libcurl's own line about the next request.
  qz::Url target = Http("hello");
  target.setUrlParameters({{"password", "r3dir-secret"}});
  qz::Url redirect = Http("redirect");
  redirect.editUrlParameters().emplace_back("to", target.toEncodedUrl());
  log.clear();
  ASSERT_TRUE(HttpHelpers::HttpGet(connection, redirect));
  trace.clear();
  for (const auto& line : log.lines())
    if (line.qualifier == "curl") trace += line.message;
  EXPECT_NE(trace.find("Location: "), std::string::npos) << trace;
  EXPECT_EQ(trace.find("password=r3dir-secret"), std::string::npos) << trace;
}
