// The JSON map requests of the document services against the loopback test
// server's canned replies.

#include <DaemonRelayCore/ProxyUtilities.h>

#include "CouchTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qztest::TestServer;
using tMap = qz::qzVariant::qzVariantMapImpl;

std::string CannedRoute(const std::string& body, int status) {
  return "{\"status\": " + std::to_string(status) + ", \"chunks\": [" + qztest::Quoted(body) + "]}";
}

TEST(JsonMapRequests, AFailedGetStillParsesItsJsonBodyAndACancelledOneLeavesTheMap) {
  const std::string key = "jsonmaprequests";
  qztest::Canned(key, "{\"missing\": " + CannedRoute(R"({"error":"index_not_found"})", 404) +
                          ", \"ok\": " + CannedRoute(R"({"a":1})", 200) +
                          ", \"post\": " + CannedRoute(R"({"acknowledged":true})", 200) + "}");
  const auto at = [&](const std::string& route) {
    return TestServer::At(TestServer::Get().mHttp, "canned/" + key + "/" + route);
  };
  qz::http::HttpConnection connection;
  qz::http::HttpHelpers::HttpResult result;
  tMap map;
  EXPECT_FALSE(kv::proxy::HttpGetJsonToVariantMap(connection, at("missing"), map, &result));
  EXPECT_EQ(result.mHttpCode, 404);
  EXPECT_EQ(map.getValue("error", std::string()).toString(), "index_not_found");

  EXPECT_TRUE(kv::proxy::HttpGetJsonToVariantMap(connection, at("ok"), map, &result));
  EXPECT_EQ(map.size(), 1u);
  const bool cancel = true;
  EXPECT_FALSE(kv::proxy::HttpGetJsonToVariantMap(connection, at("missing"), map, nullptr, nullptr, nullptr, &cancel));
  EXPECT_EQ(map.getValue("a", std::string()).toInteger(), 1);

  EXPECT_TRUE(kv::proxy::HttpPostJsonFromVariantMap(connection, at("post"), map, 200, &result));
  EXPECT_FALSE(kv::proxy::HttpPostJsonFromVariantMap(connection, at("post"), map, 201, &result));
}

} // namespace
