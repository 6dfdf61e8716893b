/*
 * Checks how server addresses are split and built, and how the JSON helpers treat their output
 * arguments on success, failure and cancellation. The address tests compare encoded URLs without a
 * connection. The JSON test first parses text directly, then sends requests over one shared
 * connection to the loopback server, reusing one map to see whether old entries are cleared or
 * kept.
 */
#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpJson.h>

#include "HttpKitTestServer.h"

#include <gtest/gtest.h>

using qz::couch::CouchConnectionParameters;
using qz::elasticsearch::ESConnectionParameters;

TEST(CouchParametersTest, DefaultsAndSplitting) {
  EXPECT_EQ(CouchConnectionParameters().toEncodedUrl(), "http://127.0.0.1:80");
  EXPECT_EQ(ESConnectionParameters().toEncodedUrl(), "http://127.0.0.1:80");
  EXPECT_TRUE(ESConnectionParameters().isValid());

  // The last path segment is the database, and what precedes it stays with the server, credentials
  // included. On failure the outputs are still written: a URL without a database leaves an empty
  // server and name, while a relative one is split but reported as false.
  struct Case {
    const char* url;
    bool ok;
    const char* server;
    const char* db;
  } cases[] = {
      {"http://u:p@h:5984/couch/projects", true, "http://u:p@h:5984/couch", "projects"},
      {"http://h:5984/projects", true, "http://h:5984", "projects"},
      {"http://h:5984", false, "://", ""},
      {"http://ho st/db", false, "://", ""},
      {"/relative/db", false, ":///relative", "db"},
  };
  for (const Case& c : cases) {
    CouchConnectionParameters target;
    // A leftover name must be overwritten in the failing cases too.
    std::string db = "stale";
    EXPECT_EQ(CouchConnectionParameters::BuildFromDbUrl(&target, &db, c.url), c.ok) << c.url;
    EXPECT_EQ(target.toEncodedUrl(), c.server) << c.url;
    EXPECT_EQ(db, c.db) << c.url;
  }
  // Missing output pointers give false even for a URL that could be split.
  EXPECT_FALSE(CouchConnectionParameters::BuildFromDbUrl(nullptr, nullptr, "http://h/db"));
}

TEST(CouchParametersTest, BuildersAddOneSegmentPerName) {
  // The query of the base address must not leak into the built URLs.
  CouchConnectionParameters server(qz::Url("http://h:5984/base?old=1"));
  EXPECT_EQ(server.toDatabaseUrl("db", {}).toEncodedUrl(), "http://h:5984/base/db");
  EXPECT_EQ(server.toDocumentUrl("db", "a/b c", {{"rev", "1-x"}}).toEncodedUrl(),
            "http://h:5984/base/db/a%2Fb%20c?rev=1-x");
  // The slash belongs to the name, so the path has three segments: base, db and a/b.
  EXPECT_EQ(server.toDocumentUrl("db", "a/b", {}).getPath().size(), 3u);
  EXPECT_EQ(server.toDesignDocumentUrl("db", "views", {{"limit", "1"}}).toEncodedUrl(),
            "http://h:5984/base/db/_design/views?limit=1");
}

TEST(CouchParametersTest, JsonConveniences) {
  qz::qzVariant::qzVariantMapImpl map;
  map["stale"] = qz::qzVariant(1);
  // Empty text counts as an empty map, and the stale entry is removed.
  EXPECT_TRUE(qz::json::ParseJsonMap(std::string(), map));
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(qz::json::ParseJsonMap(std::string("{nope"), map));
  // Valid JSON of the wrong kind is a failure as well.
  EXPECT_FALSE(qz::json::ParseJsonMap(std::string("[1]"), map));
  qz::qzVariant::qzVariantListImpl list;
  EXPECT_TRUE(qz::json::ParseJsonList(std::vector<char>{'[', '1', ']'}, list));
  EXPECT_EQ(list.size(), 1u);

  qz::http::HttpConnection connection;
  const qz::Url json = qztest::TestServer::At(qztest::TestServer::Get().mHttp, "json");
  ASSERT_TRUE(qz::http::HttpGetJsonMap(connection, json, map));
  EXPECT_EQ(map["b"].toString(), "x");

  // A cancel flag that is true afterwards leaves the map untouched.
  const bool cancel = true;
  map.clear();
  map["kept"] = qz::qzVariant(1);
  EXPECT_FALSE(qz::http::HttpGetJsonMap(connection, json, map, nullptr, nullptr, nullptr, &cancel));
  EXPECT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.contains("kept"));

  const qz::Url echo = qztest::TestServer::At(qztest::TestServer::Get().mHttp, "echo");
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  // The result holds a pointer to the caller's string, which must live until the reply is read.
  result.mBody = &body;
  qz::qzVariant::qzVariantMapImpl in;
  in["z"] = qz::qzVariant(std::string("last"));
  in["a"] = qz::qzVariant(1);
  ASSERT_TRUE(qz::http::HttpPostJsonMap(connection, echo, in, 200, &result));
  qz::qzVariant::qzVariantMapImpl seen;
  ASSERT_TRUE(qz::json::ParseJsonMap(body, seen));
  // z was inserted first but comes out last: the keys are written in sorted order.
  EXPECT_EQ(seen["body"].toString(), "{\"a\":1,\"z\":\"last\"}");
  EXPECT_EQ(seen.getValuePath("headers/content-type", qz::qzVariant(), '/').toString(),
            "application/json");
}
