// Every test program run starts the system library and the HTTP library as a
// program of the system does, with the test CA of the test server as the
// system's root certificates (OpenSSL reads SSL_CERT_FILE for its default
// verify paths) and no proxy from the machine's environment.

#include "HttpKitTestServer.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <HttpKit/HttpKitInit.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace qztest {

namespace {

// A missing file yields an empty text and ends in the same branch as a malformed one. The failure
// is non-fatal and a default TestServer is returned, so callers still get an object, but without
// the ports of a running server.
TestServer ReadState() {
  TestServer server;
  std::ifstream in(QZ_HTTPKIT_SERVER_STATE);
  std::stringstream text;
  text << in.rdbuf();
  qz::qzVariant::qzVariantMapImpl state;
  if (!qz::json::ParseJsonMap(text.str(), state) || state.empty()) {
    ADD_FAILURE() << "no test server state in " << QZ_HTTPKIT_SERVER_STATE
                  << " (run the tests through ctest, which starts the server)";
    return server;
  }
  server.mHttp = static_cast<std::uint16_t>(state["http"].toInteger());
  server.mHttps = static_cast<std::uint16_t>(state["https"].toInteger());
  server.mForeign = static_cast<std::uint16_t>(state["foreign"].toInteger());
  server.mProxy = static_cast<std::uint16_t>(state["proxy"].toInteger());
  server.mEs = static_cast<std::uint16_t>(state["es"].toInteger());
  server.mCaFile = state["ca"].toString();
  return server;
}

class HttpKitTestEnvironment : public ::testing::Environment {
public:
  // The environment has to be set before the libraries start, or they could pick up the machine's
  // proxies and certificates. The system library starts before the HTTP library and is stopped
  // after it.
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy",
                             "NO_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
    setenv("SSL_CERT_FILE", TestServer::Get().mCaFile.c_str(), 1);
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
    qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
  }
  void TearDown() override {
    qz::terminateHttpKit();
    qz::terminateQzSystem();
  }
};

// The initialiser runs before main, which registers the environment without a main of its own.
// gtest owns the object and deletes it.
const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new HttpKitTestEnvironment);

} // namespace

// The state is read once per process, on first use; a failed read is kept as well.
const TestServer& TestServer::Get() {
  static const TestServer server = ReadState();
  return server;
}

// The path is passed unencoded, and a tag is added only if one is given.
qz::Url TestServer::At(std::uint16_t port, const std::string& path, const std::string& tag,
                       const std::string& scheme, const std::string& host) {
  qz::Url url(qz::Url::CS_Empty);
  url.setSchema(scheme);
  url.setHost(host);
  url.setPort(port);
  url.setNonEncodedPath(path);
  if (!tag.empty()) url.editUrlParameters().emplace_back("tag", tag);
  return url;
}

// If the request fails, the test is marked as failed and the map comes back without counters.
qz::qzVariant::qzVariantMapImpl TestServer::Stats(const std::string& tag) {
  qz::http::HttpConnection connection;
  qz::qzVariant::qzVariantMapImpl stats;
  EXPECT_TRUE(qz::http::HttpGetJsonMap(connection, At(Get().mHttp, "stats", tag), stats));
  return stats;
}

// Must be called while a test runs, since current_test_info is null otherwise. The process id
// keeps the counters of parallel runs apart.
std::string TestTag() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name() + "." +
         std::to_string(getpid());
}

} // namespace qztest
