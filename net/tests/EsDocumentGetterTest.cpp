// The Elasticsearch document getter against canned "_search" replies of the
// loopback server: batch shares, missing ids, failed requests.

#include "CouchTestSupport.h"

#include <HttpKit/EsDocumentGetter.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Getter = qz::elasticsearch::MultiThreadedDocumentGetter;
using qz::qzVariant;

// The map shows the last outcome for each id. calls counts the reports themselves, so a second
// report for an id, which the map would hide, still shows.
struct Received {
  std::mutex mutex;
  std::map<std::string, std::tuple<Getter::DocumentResult, std::string, std::string>> docs;
  int calls = 0;
};

// Workers may report at the same time, so map and counter change together under the lock.
void OnDocument(Getter&, const std::string& id, const std::string& doc, const std::string& error,
                Getter::DocumentResult result, void* user, void*) {
  auto* received = static_cast<Received*>(user);
  std::lock_guard<std::mutex> lock(received->mutex);
  received->docs[id] = {result, doc, error};
  ++received->calls;
}

// Assigns just the Url part of the parameters; the other members keep their default values.
qz::elasticsearch::ESConnectionParameters CannedEs(const std::string& key) {
  qz::elasticsearch::ESConnectionParameters es;
  static_cast<qz::Url&>(es) = qztest::TestServer::At(qztest::TestServer::Get().mHttp,
                                                     "canned/" + key);
  return es;
}

// Pairs of id and type: even numbers are parts, odd ones assemblies, so id100 is a part and id101
// an assembly.
std::vector<std::pair<std::string, std::string>> Ids(int count) {
  std::vector<std::pair<std::string, std::string>> ids;
  for (int i = 0; i < count; ++i)
    ids.emplace_back("id" + std::to_string(100 + i), i % 2 == 0 ? "part" : "assembly");
  return ids;
}

// One search hit with the id both as "_id" and inside "_source". The type is "part" in each of
// them, even for id103, which Ids asks for as an assembly.
std::string Hit(const std::string& id) {
  return R"({"_id":")" + id + R"(","_score":1,"_source":{"id":")" + id + R"(","type":"part"}})";
}

// Each request gets the same three hits whatever it asked for. A worker must pick out its own ids,
// report the rest of its batch as missing and ignore hits it did not request, such as "other".
TEST(EsDocumentGetter, SharesBatchesAndReportsMissingIds) {
  const std::string key = qztest::TestTag();
  const std::string reply = R"({"hits":{"total":3,"hits":[)" + Hit("id100") + "," + Hit("id103") +
                            "," + Hit("other") + "]}}";
  // Holding the reply for 200 ms keeps the first batches in flight while the other workers take
  // their share.
  qztest::Canned(key, R"({"_search": {"hold_ms": 200, "chunks": [)" + qztest::Quoted(reply) +
                          "]}}");
  const auto es = CannedEs(key);
  Received received;
  qzVariant::qzVariantListImpl filter;
  filter.push_back(std::string("id"));
  std::uint64_t bytes = 0;
  {
    Getter getter(es, &OnDocument, &received, nullptr, nullptr, 4, 100, filter);
    auto ids = Ids(10);
    for (const auto& pair : Ids(3)) ids.push_back(pair); // already pending: not counted again
    getter.addDocumentIds(ids);
    EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr, &bytes));
  }
  ASSERT_EQ(received.docs.size(), 10u);
  // Ten calls for 13 submitted pairs: the three repeated ones were still pending and must not be
  // reported twice.
  EXPECT_EQ(received.calls, 10);
  for (const auto& [id, outcome] : received.docs) {
    const bool found = id == "id100" || id == "id103";
    EXPECT_EQ(std::get<0>(outcome), found ? Getter::DR_Ok : Getter::DR_Missing) << id;
    EXPECT_EQ(std::get<2>(outcome), found ? "" : "missing") << id;
    if (found) {
      // The document is the text of "_source", without the hit around it.
      EXPECT_EQ(std::get<1>(outcome), R"({"id":")" + id + R"(","type":"part"})");
    }
  }

  // Each of the 4 workers takes at most 10 / 4 ids at a time; the body asks
  // for them by type and by member "id", with the source filter.
  const auto log = qztest::CannedLog(key);
  // 10 / 4 rounds down to 2, so ten ids make five requests, although the batch size would allow
  // 100.
  ASSERT_EQ(log.size(), 5u);
  // The byte count adds up the reply bodies over all the workers.
  EXPECT_EQ(bytes, 5 * reply.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    qzVariant::qzVariantMapImpl body;
    ASSERT_TRUE(qz::json::ParseJsonMap(log[i].toMap().getValue("body", "").toString(), body));
    // The size asked for equals the number of ids in the batch, so each of them has room for a
    // hit.
    EXPECT_EQ(body["size"].toInteger(), 2);
    EXPECT_EQ(body["_source"].toList().size(), 1u);
    const auto should = body.getValuePath("query/bool/should", qzVariant(), '/').toList();
    std::size_t ids = 0;
    std::string previousType;
    for (std::size_t c = 0; c < should.size(); ++c) {
      const auto clause = should[c].toMap();
      const std::string type =
          clause.getValuePath("bool/filter/term/type", qzVariant(), '/').toString();
      // Starting from an empty string, the strict order proves that each clause has a type and
      // that no type occurs twice.
      EXPECT_LT(previousType, type);
      previousType = type;
      ids += clause.getValuePath("bool/must/terms/id", qzVariant(), '/').toList().size();
    }
    // Summed over the clauses: a batch of id100 and id101 has two clauses with one id each.
    EXPECT_EQ(ids, 2u);
  }
}

// The first route answers with status 200 but an error object in the body, the second with status
// 503. Both must mark each id of the batch as a request error.
TEST(EsDocumentGetter, FailedRequestsAndErrorRepliesAreRequestErrors) {
  const std::string key = qztest::TestTag();
  qztest::Canned(key, R"({"_search": {"chunks": ["{\"error\":{\"type\":\"index_closed\"},\"status\":200}"]},
                          "down/_search": {"status": 503, "chunks": ["{}"]}})");
  for (const std::string path : {"_search", "down/_search"}) {
    auto es = CannedEs(key);
    // Moves the base address one level down, so that the getter's own "_search" ends up on the
    // second route.
    if (path != "_search") static_cast<qz::Url&>(es) = es.toUrl("down", {});
    Received received;
    {
      Getter getter(es, &OnDocument, &received, nullptr, nullptr, 2, 10, qzVariant());
      getter.addDocumentIds(Ids(3));
      // The wait returns true although the requests failed; the failures show in the reports
      // alone.
      EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr));
    }
    ASSERT_EQ(received.docs.size(), 3u) << path;
    for (const auto& [id, outcome] : received.docs) {
      EXPECT_EQ(std::get<0>(outcome), Getter::DR_RequestError) << path << " " << id;
      EXPECT_TRUE(std::get<1>(outcome).empty());
      EXPECT_FALSE(std::get<2>(outcome).empty()) << path;
    }
    if (path == "_search") {
      // The server's own reason has to reach the callback inside the error text.
      EXPECT_NE(std::get<2>(received.docs.begin()->second).find("index_closed"),
                std::string::npos);
    }
  }
}

// Stores twenty documents in an index of its own and fetches some of them by id and type.
TEST(EsDocumentGetter, FindsDocumentsByIdAndTypeOnTheStandin) {
  const qz::elasticsearch::ESConnectionParameters es = qztest::Es();
  // The process id keeps test runs that share the server from using the same index.
  const std::string index = "getter" + std::to_string(getpid());
  qz::http::HttpConnection connection;
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(connection, es.toUrl(index, {}), "{}", 200));
  std::string bulk;
  for (int i = 0; i < 20; ++i) {
    const std::string id = "d" + std::to_string(i);
    // The bulk format wants an action line and a document line, each closed by a newline. For i =
    // 1 the document is {"id":"d1","type":"assembly","n":1}; id and type are stored as members
    // because the getter searches by them.
    bulk += R"({"index":{"_id":")" + id + "\"}}\n" + R"({"id":")" + id + R"(","type":")" +
            (i % 2 == 0 ? "part" : "assembly") + R"(","n":)" + std::to_string(i) + "}\n";
  }
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPostJson(connection, es.toUrl(index, "_doc", "_bulk", {}),
                                                  bulk.data(), bulk.size(), 200));
  qz::elasticsearch::ESConnectionParameters indexUrl;
  static_cast<qz::Url&>(indexUrl) = es.toUrl(index, {});
  Received received;
  qzVariant::qzVariantListImpl filter;
  // The stored documents also hold "id" and "type"; with this filter the results below contain "n"
  // and nothing else.
  filter.push_back(std::string("n"));
  {
    Getter getter(indexUrl, &OnDocument, &received, nullptr, nullptr, 3, 4, filter);
    // d1 is an assembly, so asking it as a part finds nothing.
    getter.addDocumentIds(std::vector<std::pair<std::string, std::string>>{
        {"d0", "part"}, {"d1", "part"}, {"d3", "assembly"}, {"d4", "part"}, {"zz", "part"}});
    EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr));
  }
  ASSERT_EQ(received.docs.size(), 5u);
  EXPECT_EQ(std::get<1>(received.docs["d0"]), R"({"n": 0})");
  EXPECT_EQ(std::get<1>(received.docs["d3"]), R"({"n": 3})");
  EXPECT_EQ(std::get<0>(received.docs["d4"]), Getter::DR_Ok);
  EXPECT_EQ(std::get<0>(received.docs["d1"]), Getter::DR_Missing);
  EXPECT_EQ(std::get<0>(received.docs["zz"]), Getter::DR_Missing);
  // Removes the index so that the server is left without this run's documents.
  qz::http::HttpHelpers::HttpDelete(connection, es.toUrl(index, {}));
}

} // namespace
