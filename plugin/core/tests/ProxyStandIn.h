#pragma once

// The proxy's stand-in (tools/testproxy) that ctest starts for the plug-in's
// tests: its ports, a tag's configuration and the tag's request log.

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace proxystandin {

/// The plain or the TLS port; 0 without the stand-in.
inline int port(bool tls = false) {
  std::ifstream in(QZ_TESTPROXY_STATE);
  std::stringstream text;
  text << in.rdbuf();
  qz::qzVariant::qzVariantMapImpl state;
  if (!qz::json::Json2Variant::Convert(text.str().data(), text.str().size(), state)) return 0;
  return int(state[tls ? "https" : "http"].toInteger());
}

/// The HTTP library for one control request, when nobody started it: its
/// start count is not for threads that run requests meanwhile.
struct HttpKitScope {
  HttpKitScope() : mStarted(!qz::IsHttpKitInitialized()) {
    if (mStarted) qz::initializeHttpKit(false, qz::http::HNRP_Default, qz::http::PP_NoProxy);
  }
  ~HttpKitScope() {
    if (mStarted) qz::terminateHttpKit();
  }
  const bool mStarted;
};

inline qz::Url controlUrl(const std::string& path) {
  return qz::Url("http://127.0.0.1:" + std::to_string(port()) + "/_control/" + path);
}

/// Replaces the tag's configuration and empties its log.
inline void configure(const std::string& tag, const std::string& json) {
  HttpKitScope library;
  qz::http::HttpConnection connection;
  std::string answer;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &answer;
  EXPECT_TRUE(qz::http::HttpHelpers::HttpPost(connection, controlUrl(tag), json, 200, &result)) << json;
}

/// The tag's request log, in order: each entry's "path", "method", "query",
/// "headers", "body" (its size) and, for the data session's requests, the
/// body as read ("json").
inline qz::qzVariant::qzVariantListImpl log(const std::string& tag) {
  HttpKitScope library;
  qz::http::HttpConnection connection;
  std::string answer;
  EXPECT_TRUE(qz::http::HttpHelpers::HttpGetJson(connection, controlUrl(tag + "/log"), answer));
  qz::qzVariant::qzVariantListImpl entries;
  qz::json::Json2Variant::Convert(answer.data(), answer.size(), entries);
  return entries;
}

/// The paths the tag was asked for, in order.
inline std::vector<std::string> requests(const std::string& tag) {
  std::vector<std::string> paths;
  for (const qz::qzVariant& entry : log(tag)) paths.push_back(entry.toMap().getValue("path", "").toString());
  return paths;
}

} // namespace proxystandin
