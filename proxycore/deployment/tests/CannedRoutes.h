#pragma once

// Canned routes of the loopback test server under a key of the running test,
// and the requests they received.

#include "HttpKitTestServer.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qztest {

class CannedRoutes {
public:
  /// `routes`: the server's JSON object of sub-paths and replies.
  explicit CannedRoutes(const std::string& routes) : mKey(TestTag()) {
    qz::http::HttpConnection connection;
    EXPECT_TRUE(qz::http::HttpHelpers::HttpPut(connection, TestServer::At(TestServer::Get().mHttp, "canned/" + mKey),
                                               routes, 0));
  }
  /// The base under which the sub-paths answer.
  qz::Url at() const { return TestServer::At(TestServer::Get().mHttp, "canned/" + mKey); }
  /// "METHOD sub-path" of every request received, in order.
  std::vector<std::string> requests() const {
    qz::http::HttpConnection connection;
    std::string text;
    qz::http::HttpHelpers::HttpGetJson(connection, TestServer::At(TestServer::Get().mHttp, "cannedlog/" + mKey),
                                       text);
    qz::qzVariant::qzVariantListImpl list;
    qz::json::ParseJsonList(text, list);
    std::vector<std::string> lines;
    const std::string prefix = "/canned/" + mKey + "/";
    for (std::size_t i = 0; i < list.size(); ++i) {
      const qz::qzVariant::qzVariantMapImpl& entry = list[i].getMap();
      std::string path = entry.getValue("path", "").toString();
      path = path.substr(0, path.find('?'));
      if (path.rfind(prefix, 0) == 0) path = path.substr(prefix.size());
      lines.push_back(entry.getValue("method", "").toString() + " " + path);
    }
    return lines;
  }

private:
  std::string mKey;
};

} // namespace qztest
