// Project names, the version probes, the index list and refresh against the
// loopback test server's canned replies and the search-server stand-in, and
// the key test of documents.

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "CouchTestSupport.h"
#include "QzLogCapture.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

namespace knife = kv::deployment::MetadataSwissKnife;
using qz::qzVariant;
using qz::http::HttpConnection;
using qztest::TestServer;
using tMap = qz::qzVariant::qzVariantMapImpl;

// Address of one canned reply on the loopback server. The key is the first path part after
// "canned", so tests that register the same route name under different keys do not meet.
qz::Url CannedAt(const std::string& key, const std::string& route) {
  return TestServer::At(TestServer::Get().mHttp, "canned/" + key + "/" + route);
}

// One route's reply with the whole body in a single chunk. CannedRoute("busy", 503) gives status
// 503 and a chunk list holding just "busy".
std::string CannedRoute(const std::string& body, int status = 200) {
  return "{\"status\": " + std::to_string(status) + ", \"chunks\": [" + qztest::Quoted(body) + "]}";
}

// The captured messages of one log type, in capture order. Comparing the whole list, as the probe
// tests do, also catches an extra line that a search for one text would miss.
std::vector<std::string> LinesOf(const qztest::LogCapture& capture, qz::qzLogType type) {
  std::vector<std::string> lines;
  for (const auto& line : capture.lines())
    if (line.type == type) lines.push_back(line.message);
  return lines;
}

// A text that does not parse is reported as a failure with the text itself, but the test goes on
// with whatever the map holds.
tMap Json(const std::string& text) {
  tMap map;
  EXPECT_TRUE(qz::json::ParseJsonMap(text, map)) << text;
  return map;
}

// The identifier goes in front of the suffix as it stands: "Proj_A" keeps its capitals, and an
// empty identifier is not refused but yields the bare suffix.
TEST(MetadataSwissKnifeNames, SuffixesAreAppendedUnchanged) {
  struct Case {
    std::string identifier, docstore, assets, indexing, connector;
  };
  const Case cases[] = {
      {"p1", "p1_docstore", "p1_assets", "p1_indexing", "p1_connector"},
      {"", "_docstore", "_assets", "_indexing", "_connector"},
      {"Proj_A", "Proj_A_docstore", "Proj_A_assets", "Proj_A_indexing", "Proj_A_connector"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(knife::ComputeProjectMetadataStoreDbName(c.identifier), c.docstore);
    EXPECT_EQ(knife::ComputeAssetDbName(c.identifier), c.assets);
    EXPECT_EQ(knife::ComputeIndexIndexingName(c.identifier), c.indexing);
    EXPECT_EQ(knife::ComputeConnectorIndexName(c.identifier), c.connector);
  }
}

// Runs the four probes against one table of replies. A probe either returns true, sets the version
// and logs nothing critical, or returns false, empties the version and logs exactly one critical
// line.
TEST(MetadataSwissKnifeProbes, VersionAnswersOfEveryShape) {
  using Probe = bool (*)(HttpConnection&, const qz::Url&, std::string&);
  struct Case {
    const char* route; // the file-server probe appends "/getversion.cgi" itself
    Probe probe;
    std::string body;
    int status;
    std::string version; // empty: the probe fails with `line`
    std::string line;
  };
  // The probes share one signature, so they can stand in a table, and naming them lets the route
  // setup below pick out the file-server probe by comparing pointers.
  const Probe couch = knife::GetCouchServerVersion;
  const Probe document = knife::GetCouchDocumentVersion;
  const Probe es = knife::GetElasticSearchServerVersion;
  const Probe file = knife::GetFileServerVersion;
  // A numeric version is turned into text, so 2 is reported as "2". An empty body with status 200
  // counts as an object without fields and gives the same line as a missing version, not a parse
  // error. The file server's type is compared with its case: "FileServer" fails although the
  // version beside it is well formed, and the line still speaks of the version.
  const Case cases[] = {
      {"c-text", couch, R"({"couchdb":"Welcome","version":"2.3.1"})", 200, "2.3.1", ""},
      {"c-number", couch, R"({"version":2})", 200, "2", ""},
      {"c-missing", couch, R"({"couchdb":"Welcome"})", 200, "",
       "GetCouchServerVersion: json is not valid, missing version"},
      {"c-empty", couch, "", 200, "", "GetCouchServerVersion: json is not valid, missing version"},
      {"d-text", document, R"({"_id":"_design/global","version":"2.0"})", 200, "2.0", ""},
      {"d-missing", document, R"({"_id":"_design/global"})", 200, "",
       "GetCouchDocumentVersion: json is not valid, missing version"},
      {"e-ok", es, R"({"name":"n","version":{"number":"6.8.23"}})", 200, "6.8.23", ""},
      {"e-text", es, R"({"version":"6.8.23"})", 200, "",
       "GetElasticSearchServerVersion: json is not valid, missing number in version"},
      {"e-missing", es, R"({"name":"n"})", 200, "",
       "GetElasticSearchServerVersion: json is not valid, missing version"},
      {"e-empty", es, "", 200, "",
       "GetElasticSearchServerVersion: json is not valid, missing version"},
      {"f-ok", file, R"({"type":"fileserver","version":{"number":"1.4.2"}})", 200, "1.4.2", ""},
      {"f-case", file, R"({"type":"FileServer","version":{"number":"1.4.2"}})", 200, "",
       "GetFileServerVersion: json is not valid, missing version"},
      {"f-text", file, R"({"type":"fileserver","version":"1.4.2"})", 200, "",
       "GetFileServerVersion: json is not valid, missing version"},
      {"f-notype", file, R"({"version":{"number":"1.4.2"}})", 200, "",
       "GetFileServerVersion: json is not valid, missing version"},
      {"f-nonumber", file, R"({"type":"fileserver","version":{}})", 200, "",
       "GetFileServerVersion: json is not valid, missing number in version"},
      {"f-empty", file, "", 200, "", "GetFileServerVersion: json is not valid, missing version"},
  };
  const std::string key = qztest::TestTag();
  std::string routes = "{";
  for (const auto& c : cases) {
    // A reply must be registered at the path that is really requested. "f-ok" is therefore stored
    // as "f-ok/getversion.cgi", while "c-text" stays as it is.
    const std::string route = std::string(c.route) + (c.probe == file ? "/getversion.cgi" : "");
    // The text is one character long while it holds only the opening brace, so the first route
    // gets no comma in front and the later ones do.
    routes += (routes.size() > 1 ? ", " : "") + qztest::Quoted(route) + ": " +
              CannedRoute(c.body, c.status);
  }
  qztest::Canned(key, routes + "}");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    // A new connection and a new capture for each case, so that neither an earlier error nor an
    // earlier log line can be taken for this one's.
    HttpConnection connection;
    qztest::LogCapture capture;
    // The old value must be gone in both outcomes. A probe that left it alone on failure would let
    // a caller take the previous server's version for this one's.
    std::string version = "stale";
    // An empty expected line stands for success, so the one field gives both the expected result
    // and the expected log.
    EXPECT_EQ(c.probe(connection, CannedAt(key, c.route), version), c.line.empty());
    EXPECT_EQ(version, c.version);
    const auto critical = LinesOf(capture, qz::CRITICAL);
    if (c.line.empty())
      EXPECT_TRUE(critical.empty());
    else
      EXPECT_EQ(critical, std::vector<std::string>{c.line});
  }

  // The file server is asked at its own path below the base URL.
  bool asked = false;
  // The server's own log shows what was requested. The flag is needed because the loop checks
  // nothing when no path contains "/f-ok".
  for (const auto& request : qztest::CannedLog(key)) {
    const std::string path = request.toMap().getValue("path", qzVariant()).toString();
    if (path.find("/f-ok") != std::string::npos) {
      EXPECT_EQ(path, "/canned/" + key + "/f-ok/getversion.cgi");
      asked = true;
    }
  }
  EXPECT_TRUE(asked);
}

// Failures of the request or of the parsing, as opposed to well-formed answers that lack a field.
// In the log they differ by what follows the probe's name: a space and a reason here, a colon and
// a fixed text there.
TEST(MetadataSwissKnifeProbes, FailedRequestsNameTheProbeAndTheReason) {
  const std::string key = qztest::TestTag();
  // One reply succeeds with a body that is not JSON, the other carries valid JSON under an error
  // status, so status and body are each shown to be enough to fail a probe.
  qztest::Canned(key, "{\"html\": " + CannedRoute("<html>busy</html>") +
                          ", \"down\": " + CannedRoute(R"({"error":"down"})", 503) + "}");
  struct Case {
    bool (*probe)(HttpConnection&, const qz::Url&, std::string&);
    const char* name;
  };
  // The trailing space is part of the prefix under test. Without it the colon form of the message
  // would match too.
  const Case cases[] = {{knife::GetCouchServerVersion, "GetCouchServerVersion "},
                        {knife::GetCouchDocumentVersion, "GetCouchDocumentVersion "},
                        {knife::GetElasticSearchServerVersion, "GetElasticSearchServerVersion "},
                        {knife::GetFileServerVersion, "GetFileServerVersion "}};
  for (const auto& c : cases) {
    for (const char* route : {"html", "down"}) {
      SCOPED_TRACE(std::string(c.name) + route);
      HttpConnection connection;
      qztest::LogCapture capture;
      std::string version = "stale";
      EXPECT_FALSE(c.probe(connection, CannedAt(key, route), version));
      EXPECT_EQ(version, "");
      const auto critical = LinesOf(capture, qz::CRITICAL);
      // Stops the test unless there is exactly one line, since the checks below read the first
      // element.
      ASSERT_EQ(critical.size(), 1u);
      // The fixed prefix, then a reason that is not empty.
      EXPECT_EQ(critical[0].rfind(c.name, 0), 0u) << critical[0];
      // The line must be longer than the prefix, so a probe that failed without giving a reason is
      // caught here.
      EXPECT_GT(critical[0].size(), std::string(c.name).size()) << critical[0];
      // The file-server probe asks for "html/getversion.cgi", and no reply is registered there
      // under this key. Its failure is not about the HTML body, so only the prefix and a non-empty
      // reason are expected of it.
      if (std::string(route) == "html" && c.probe != knife::GetFileServerVersion) {
        EXPECT_NE(critical[0].find("is not a JSON object"), std::string::npos) << critical[0];
      }
    }
  }
}

// A version must not be taken from a partial answer, even when the number has already arrived
// whole. After 29 of the 31 bytes the text "6.8.23" is complete and just the two closing braces
// are missing, yet the probe has to fail.
TEST(MetadataSwissKnifeProbes, AnswersCutAtEveryByte) {
  // The server announces the whole length and drops the connection early.
  const std::string body = R"({"version":{"number":"6.8.23"}})";
  const std::string key = qztest::TestTag();
  std::string routes = "{";
  // Registers "cut0" to "cut30", each announcing 31 bytes and sending as many as its name says.
  // The full length is left out because that answer would be complete and the probe would rightly
  // succeed.
  for (std::size_t length = 0; length < body.size(); ++length)
    routes += (length ? ", " : "") + qztest::Quoted("cut" + std::to_string(length)) +
              ": {\"status\": 200, \"length\": " + std::to_string(body.size()) + ", \"chunks\": [" +
              qztest::Quoted(body.substr(0, length)) + "]}";
  qztest::Canned(key, routes + "}");
  for (std::size_t length = 0; length < body.size(); ++length) {
    HttpConnection connection;
    qztest::LogCapture capture;
    std::string version = "stale";
    const qz::Url url = CannedAt(key, "cut" + std::to_string(length));
    EXPECT_FALSE(knife::GetElasticSearchServerVersion(connection, url, version)) << length;
    EXPECT_EQ(version, "") << length;
    const auto critical = LinesOf(capture, qz::CRITICAL);
    // One line per broken answer: the cut is logged once, not once for the transfer and again for
    // the JSON.
    ASSERT_EQ(critical.size(), 1u) << length;
    EXPECT_EQ(critical[0].rfind("GetElasticSearchServerVersion ", 0), 0u) << critical[0];
  }
}

// Covers how the plain-text listing is split into names, that names are added to the caller's set,
// and that a failed request leaves the set as it was.
TEST(MetadataSwissKnifeIndexes, ListAddsTheCatNamesToTheSet) {
  const std::string key = qztest::TestTag();
  // The routes are registered without a query, although the list is requested with one. The first
  // body mixes line ends, has an empty line in the middle and does not end in a newline.
  qztest::Canned(key, "{\"ok/_cat/indices\": " + CannedRoute("a\r\nb\n\nc") +
                          ", \"padded/_cat/indices\": " + CannedRoute("p1_a     \r\nlong_name\n") +
                          ", \"bad/_cat/indices\": " + CannedRoute("{}", 500) + "}");
  HttpConnection connection;
  const qz::elasticsearch::ESConnectionParameters ok(CannedAt(key, "ok"));
  // "a" is in both the set and the reply, "z" in the set alone. The result a, b, c, z shows that
  // the set is not cleared first, that "b" has lost its carriage return, that the empty line gives
  // no name and that the unterminated "c" is read.
  std::set<std::string> indexes = {"a", "z"};
  EXPECT_TRUE(knife::GetEsIndexList(connection, ok, indexes));
  EXPECT_EQ(indexes, (std::set<std::string>{"a", "b", "c", "z"}));

  // Spaces that fill up the column are cut off: "p1_a     " followed by a carriage return has to
  // come back as "p1_a", or a later lookup by name would miss it.
  std::set<std::string> padded;
  EXPECT_TRUE(knife::GetEsIndexList(
      connection, qz::elasticsearch::ESConnectionParameters(CannedAt(key, "padded")), padded));
  EXPECT_EQ(padded, (std::set<std::string>{"p1_a", "long_name"}));

  // The capture starts after the two calls that succeed, so the exact comparison of warnings
  // concerns the failing one alone.
  qztest::LogCapture capture;
  std::set<std::string> kept = {"kept"};
  EXPECT_FALSE(knife::GetEsIndexList(
      connection, qz::elasticsearch::ESConnectionParameters(CannedAt(key, "bad")), kept));
  EXPECT_EQ(kept, std::set<std::string>{"kept"});
  // The warning ends with the connection's last error. The expected text is built from the same
  // connection before it is used again, because another request could replace that error.
  EXPECT_EQ(
      LinesOf(capture, qz::WARNING),
      std::vector<std::string>{"Fail to retrieve es index list " + connection.getLastErrorMsg()});
  // Without this the comparison above would also hold if both sides ended in nothing.
  EXPECT_FALSE(connection.getLastErrorMsg().empty());

  // The cat API is asked for the name column only.
  const auto log = qztest::CannedLog(key);
  // Guards the access to the first entry, which belongs to the "ok" request because that was sent
  // first.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].toMap().getValue("path", qzVariant()).toString(),
            "/canned/" + key + "/ok/_cat/indices?h=index");
}

TEST(MetadataSwissKnifeIndexes, ListAndRefreshOnTheSearchServer) {
  const auto server =
      qz::elasticsearch::ESConnectionParameters(TestServer::At(TestServer::Get().mEs, ""));
  // The process id keeps runs that share the server apart. The two names differ clearly in length,
  // so a listing that pads its column would return the short one with spaces.
  const std::string shortName = "kl" + std::to_string(getpid());
  const std::string longName = "knife_list_with_a_longer_name_" + std::to_string(getpid());
  HttpConnection connection;
  for (const auto& name : {shortName, longName}) {
    // Removes what an aborted run with the same process id may have left. The result is ignored,
    // as normally there is nothing to delete, while the creation after it must answer 200.
    qz::http::HttpHelpers::HttpDelete(connection, server.toUrl(name, {}));
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(connection, server.toUrl(name, {}), "{}", 200));
  }
  std::set<std::string> indexes;
  ASSERT_TRUE(knife::GetEsIndexList(connection, server, indexes));
  EXPECT_EQ(indexes.count(shortName), 1u);
  EXPECT_EQ(indexes.count(longName), 1u);
  // Checks the whole listing and not just the two names, since other tests may have indexes on
  // this server.
  for (const auto& name : indexes) EXPECT_EQ(name.find(' '), std::string::npos) << name;

  EXPECT_TRUE(knife::RefreshESIndex(connection, server.toUrl(shortName, {})));
  EXPECT_FALSE(knife::RefreshESIndex(connection, server.toUrl("knife_no_such_index", {})));
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPost(
      connection, server.toUrl("_standin", "fail", shortName, "refresh", {{"count", "1"}}), "",
      200));
  EXPECT_FALSE(knife::RefreshESIndex(connection, server.toUrl(shortName, {})));
  EXPECT_TRUE(knife::RefreshESIndex(connection, server.toUrl(shortName, {})));
  for (const auto& name : {shortName, longName})
    qz::http::HttpHelpers::HttpDelete(connection, server.toUrl(name, {}));
}

// A refresh is judged by the shard counts in the answer and not by the status alone.
TEST(MetadataSwissKnifeIndexes, RefreshCountsTheShards) {
  struct Case {
    const char* route;
    std::string body;
    int status;
    bool refreshed;
  };
  // The cases fit one rule: status 200, at least one successful shard and no failed one. Four of
  // five shards are not enough, zero of zero is not a success, and a missing "failed" counts as
  // zero. The last case has good counts but status 500.
  const Case cases[] = {
      {"none", R"({"acknowledged":true})", 200, false},
      {"one", R"({"_shards":{"total":1,"successful":1,"failed":0}})", 200, true},
      {"failed", R"({"_shards":{"total":5,"successful":4,"failed":1}})", 200, false},
      {"zero", R"({"_shards":{"total":0,"successful":0,"failed":0}})", 200, false},
      {"nofailed", R"({"_shards":{"successful":2}})", 200, true},
      {"notjson", "refreshed", 200, false},
      {"error", R"({"_shards":{"successful":1,"failed":0}})", 500, false},
  };
  const std::string key = qztest::TestTag();
  std::string routes = "{";
  for (const auto& c : cases)
    routes += (routes.size() > 1 ? ", " : "") + qztest::Quoted(std::string(c.route) + "/_refresh") +
              ": " + CannedRoute(c.body, c.status);
  qztest::Canned(key, routes + "}");
  qztest::LogCapture capture;
  for (const auto& c : cases) {
    HttpConnection connection;
    EXPECT_EQ(knife::RefreshESIndex(connection, CannedAt(key, c.route)), c.refreshed) << c.route;
  }
  // A refused refresh is reported by the return value only. A log line at either level, from any
  // of the cases, would fail here.
  EXPECT_TRUE(LinesOf(capture, qz::CRITICAL).empty());
  EXPECT_TRUE(LinesOf(capture, qz::WARNING).empty());
  // Elasticsearch changes its state on this call, and the test pins the method as well as the
  // outcome.
  for (const auto& request : qztest::CannedLog(key))
    EXPECT_EQ(request.toMap().getValue("method", qzVariant()).toString(), "POST");
}

TEST(MetadataSwissKnifeIndexes, RefreshOutwaitsTheConnectionsOwnLowSpeedTime) {
  // The answer pauses 2.5 s between its two halves: longer than the 1 s the
  // connection itself allows below the low-speed limit, well inside the
  // refresh's own 60 s.
  const std::string key = qztest::TestTag();
  // The chunks join to a valid answer with one successful shard, so the delay between them is the
  // only thing that can make a request fail.
  qztest::Canned(
      key,
      R"({"slow/_refresh": {"status": 200, "delay_ms": 2500, "chunks": ["{\"_shards\":", "{\"successful\":1,\"failed\":0}}"]}})");
  HttpConnection connection;
  connection.editConnectionParameters().mLowSpeedTimeSec = 1;
  std::string body;
  // The counter-check: a plain POST to the same address must fail under the connection's own
  // limit. If it succeeded, the pause would be too short and the success of the refresh below
  // would prove nothing.
  EXPECT_FALSE(qz::http::HttpHelpers::HttpPostJson(
      connection, CannedAt(key, "slow").toUrl("_refresh", {}), nullptr, 0, 200));
  EXPECT_TRUE(knife::RefreshESIndex(connection, CannedAt(key, "slow")));
  // The longer limit must not stay behind on the connection, where later requests would inherit it
  // and wait far longer on a stalled server.
  EXPECT_EQ(connection.getConnectionParameters().mLowSpeedTimeSec, 1);
}

// Elasticsearch reads a full stop in a field name as a path into an object, so such keys are
// refused at whatever depth they stand.
TEST(MetadataSwissKnifeCompliance, KeysWithFullStopsAnywhere) {
  struct Case {
    const char* json;
    bool compliant;
  };
  // Just the keys count: "x.y" and "f.g" as values are accepted. The search has to pass through
  // maps, lists and lists within lists, and empty containers must not end it early, as the last
  // case shows with its bad key behind several of them.
  const Case cases[] = {
      {"{}", true},
      {R"({"a.b":1})", false},
      {R"({"a":{"b":{"c.d":true}}})", false},
      {R"({"a":[1,{"b.c":1}]})", false},
      {R"({"a":[["x",{"b.c":1}]]})", false},
      {R"({"a":"x.y","b":["c.d",{"e":"f.g"}],"h":{"i":1.5}})", true},
      {R"({"a":[[],{},[{}]],"z":{"y":[{"x.w":0}]}})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(knife::IsElasticSearchCompliant(Json(c.json)), c.compliant) << c.json;
}

// The depth must neither exhaust the check nor make it give up and call the document compliant.
TEST(MetadataSwissKnifeCompliance, DeepDocumentsBuiltInMemory) {
  // Deeper than any parsed document may be; the offending key is at the bottom.
  tMap document;
  // Points at the innermost map built so far. Each step hangs one more container below it and
  // moves the pointer down.
  tMap* level = &document;
  for (int depth = 0; depth < 2000; ++depth) {
    // Even steps add a list that holds one map, odd steps add a map directly, so the 2000 steps
    // alternate both kinds of nesting and end on a map that can take the bad key.
    qzVariant& next = (*level)[depth % 2 ? "map" : "list"];
    if (depth % 2) {
      next = tMap();
      level = &next.editMap();
    } else {
      qz::qzVariant::qzVariantListImpl list;
      list.push_back(tMap());
      next = std::move(list);
      // The pointer is taken from the list inside the document, after the move. A pointer into the
      // local list would not lead into the document and would dangle at the end of this step.
      level = &next.editList()[0].editMap();
    }
  }
  // Checked before the bad key is added, so the later refusal is due to that key and not to the
  // depth.
  EXPECT_TRUE(knife::IsElasticSearchCompliant(document));
  (*level)["bottom.key"] = 1;
  EXPECT_FALSE(knife::IsElasticSearchCompliant(document));
}

} // namespace
