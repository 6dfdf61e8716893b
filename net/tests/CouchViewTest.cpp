// The view walker: the row splitter on canned bytes cut everywhere, and the
// requests it makes, against the loopback server and the CouchDB stand-in.

#include "CouchTestSupport.h"
#include "CouchViewRowSplitter.h"
#include "QzLogCapture.h"

#include <HttpKit/CouchView.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::qzVariant;

// Holds key and value as text, so rows from different runs can be compared with ==.
struct Row {
  std::string id, key, value;
  bool operator==(const Row& other) const {
    return id == other.id && key == other.key && value == other.value;
  }
};

// A map becomes JSON text, any other value goes through toString. A string key therefore appears
// without its quotes: "k]1" in the reply compares as k]1.
std::string Text(const qzVariant& value) {
  if (value.getType() == qzVariant::MAP) {
    std::string text;
    qz::json::Json2Variant::Convert(value.getMap(), text, false);
    return text;
  }
  return value.toString();
}

// Appends the row to the vector behind user. Returning true lets the walk go on; StopAtThird below
// shows the other answer.
bool Collect(const std::string& id, qzVariant& key, qzVariant& value, void* user) {
  static_cast<std::vector<Row>*>(user)->push_back({id, Text(key), Text(value)});
  return true;
}

// Strings carry every byte that moves the counters, escaped quotes and a
// backslash before the closing quote.
const std::string kReply =
    R"({"total_rows":3,"offset":0,"rows":[)"
    R"({"id":"a{b","key":"k]1","value":{"rev":"1-x","s":"\"}{[\\"}},)"
    R"({"id":"c","key":"[{","value":{"n":[1,{"x":"}"}],"t":"\\\""}},)"
    "\n"
    R"({"id":"d\"e","key":"q","value":{}})"
    "]}";

// Feeds kReply in pieces to one splitter. The cuts are offsets from the start of the reply in
// ascending order: {5, 9} feeds bytes 0 to 4, 5 to 8, and then the rest. Without cuts the reply
// goes in as a single piece.
std::vector<Row> Split(const std::vector<std::size_t>& cuts) {
  std::vector<Row> rows;
  qz::couch::impl::ViewRowSplitter splitter(&Collect, &rows, nullptr);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    EXPECT_TRUE(splitter.feed(kReply.data() + at, cut - at));
    at = cut;
  }
  EXPECT_TRUE(splitter.feed(kReply.data() + at, kReply.size() - at));
  // Once the reply is complete no bytes may stay behind; a remainder would mean that the end of a
  // row was missed.
  EXPECT_EQ(splitter.bufferedBytes(), 0u);
  return rows;
}

// The uncut reply is checked against literal values first and then serves as the reference for the
// cut ones.
TEST(CouchViewSplitter, RowsCutAtEveryByteOnceAndTwiceArriveOnceAndIntact) {
  const std::vector<Row> whole = Split({});
  ASSERT_EQ(whole.size(), 3u);
  // The value is parsed and written out again, so this also checks that the escaped quote and
  // backslash survive the round trip.
  EXPECT_EQ(whole[0], (Row{"a{b", "k]1", R"({"rev":"1-x","s":"\"}{[\\"})"}));
  EXPECT_EQ(whole[1].id, "c");
  EXPECT_EQ(whole[2].id, "d\"e");
  // Starting at 1 and ending before the size keeps the pieces on both sides of a cut non-empty.
  // The second cut moves in steps of 3, which leaves about a third of the pairs to run.
  for (std::size_t i = 1; i < kReply.size(); ++i) {
    ASSERT_EQ(Split({i}), whole) << "cut at " << i;
    for (std::size_t j = i + 1; j < kReply.size(); j += 3) ASSERT_EQ(Split({i, j}), whole);
  }
}

// Tries each prefix, from no bytes at all to the whole reply. A prefix is not an error to the
// splitter, so feed stays true; the rows it hands over must be the first ones of the full result,
// in order.
TEST(CouchViewSplitter, TruncatedReplyNeverHandsOverAPartialRow) {
  for (std::size_t n = 0; n <= kReply.size(); ++n) {
    std::vector<Row> rows;
    qz::couch::impl::ViewRowSplitter splitter(&Collect, &rows, nullptr);
    EXPECT_TRUE(splitter.feed(kReply.data(), n));
    const std::vector<Row> whole = Split({});
    ASSERT_LE(rows.size(), whole.size());
    for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r], whole[r]);
  }
}

// Three rows each lack one required member and the fourth is not valid JSON. The expected messages
// end with the text of the offending row.
TEST(CouchViewSplitter, InvalidRowsFailWithTheirMessage) {
  struct Case {
    std::string row, message;
  } cases[] = {
      {R"({"key":"k","value":1})",
       R"(Error while parsing result, missing 'id' entry in json {"key":"k","value":1})"},
      {R"({"id":"i","value":1})",
       R"(Error while parsing result, missing 'key' entry in json {"id":"i","value":1})"},
      {R"({"id":"i","key":1})",
       R"(Error while parsing result, missing 'value' entry in json {"id":"i","key":1})"},
      {R"({"id":"i",,})", R"(Error while parsing result, invalid json {"id":"i",,})"},
  };
  for (const auto& c : cases) {
    qztest::LogCapture log;
    std::vector<Row> rows;
    qz::couch::impl::ViewRowSplitter splitter(&Collect, &rows, nullptr);
    // A good row comes first, so the test sees both that it is delivered and that the bad row
    // after it makes feed return false.
    const std::string reply = R"({"rows":[{"id":"0","key":0,"value":0},)" + c.row + "]}";
    EXPECT_FALSE(splitter.feed(reply.data(), reply.size()));
    EXPECT_EQ(rows.size(), 1u) << "rows before the bad one stay handed over";
    EXPECT_EQ(log.count(c.message), 1) << c.row;
  }
}

// Counts before it compares: the calls see 1, 2 and 3, and the third returns false because 3 < 3
// does not hold.
bool StopAtThird(const std::string&, qzVariant&, qzVariant&, void* user) {
  return ++*static_cast<int*>(user) < 3;
}

// Makes four fetches and reads from the server's log how design, view, keys and limit shaped the
// requests. Each of the two routes answers with one row.
TEST(CouchViewFetch, RequestsTheRightUrlAndBody) {
  const std::string key = qztest::TestTag();
  const std::string rows = R"({"rows":[{"id":"a","key":"a","value":1}]})";
  qztest::Canned(key, R"({"db/_all_docs": {"chunks": [)" + qztest::Quoted(rows) +
                          R"(]}, "db/_design/d/_view/v": {"chunks": [)" + qztest::Quoted(rows) +
                          "]}}");
  const auto server = qztest::CannedServer(key);
  qz::http::HttpConnection connection;
  std::vector<Row> got;
  const std::vector<std::string> keys = {"a", "b\"c"};
  const std::vector<std::string> none;
  // Empty design and view names select _all_docs. A limit of 0 is a real limit and must appear in
  // the URL, while the negative ones below add no parameter.
  EXPECT_TRUE(qz::couch::FetchCouchDbView(connection, server, "db", "", "", nullptr, &Collect,
                                          &got, 0, 0, nullptr));
  // A list with keys turns the request into a POST that carries them as JSON.
  EXPECT_TRUE(qz::couch::FetchCouchDbView(connection, server, "db", "d", "v", &keys, &Collect,
                                          &got, -1, 0, nullptr));
  // An empty key list behaves like a null one: a GET without a body.
  EXPECT_TRUE(qz::couch::FetchCouchDbView(connection, server, "db", "", "", &none, &Collect,
                                          &got, -5, 0, nullptr));
  // The byte 0xff cannot occur in UTF-8, so no valid JSON body exists for this key. The log below
  // holds three requests, so the fetch failed before it sent anything.
  const std::vector<std::string> invalid = {"\xff"};
  EXPECT_FALSE(qz::couch::FetchCouchDbView(connection, server, "db", "", "", &invalid, &Collect,
                                           &got, -1, 0, nullptr));
  EXPECT_EQ(got.size(), 3u);
  const auto log = qztest::CannedLog(key);
  ASSERT_EQ(log.size(), 3u);
  const auto first = log[0].toMap(), second = log[1].toMap(), third = log[2].toMap();
  EXPECT_EQ(first.getValue("method", "").toString(), "GET");
  EXPECT_EQ(first.getValue("path", "").toString(), "/canned/" + key + "/db/_all_docs?limit=0");
  EXPECT_EQ(second.getValue("method", "").toString(), "POST");
  EXPECT_EQ(second.getValue("path", "").toString(), "/canned/" + key + "/db/_design/d/_view/v");
  // The quote inside the key must arrive escaped, or it would end the string early.
  EXPECT_EQ(second.getValue("body", "").toString(), R"({"keys":["a","b\"c"]})");
  EXPECT_EQ(second.getValuePath("headers/content-type", "", '/').toString(), "application/json");
  EXPECT_EQ(third.getValue("method", "").toString(), "GET");
  EXPECT_EQ(third.getValue("path", "").toString(), "/canned/" + key + "/db/_all_docs");
}

// A reply cut inside its header block carries no rows: that is a failed
// fetch, not an empty view.
TEST(CouchViewFetch, AReplyCutInsideItsHeadersFails) {
  qz::http::HttpConnection connection;
  for (const int cut : {17, 40}) {
    const qz::couch::CouchConnectionParameters server(
        qztest::TestServer::At(qztest::TestServer::Get().mHttp, "truncate/" + std::to_string(cut)));
    std::vector<Row> got;
    qztest::LogCapture log;
    EXPECT_FALSE(qz::couch::FetchCouchDbView(connection, server, "db", "", "", nullptr, &Collect,
                                             &got, -1, 0, nullptr))
        << cut;
    // The failure must be logged as critical as well as returned, so that it can be told from a
    // view without rows.
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "the reply ended inside its header block")) << cut;
  }
}

// Checks that rows already handed over are not delivered again when the walk starts over, and what
// the same stall does when no time is left for a retry.
TEST(CouchViewFetch, ARetryAfterAStallHandsOverEachRowOnce) {
  const std::string key = qztest::TestTag();
  std::string chunks;
  // The opening of the reply shares a chunk with row r0, and later chunks start with the comma
  // between rows. Three chunks are therefore exactly three rows, which is what stall_after relies
  // on.
  for (int i = 0; i < 5; ++i) {
    const std::string row = R"({"id":"r)" + std::to_string(i) + R"(","key":1,"value":2})";
    chunks += qztest::Quoted((i == 0 ? std::string(R"({"rows":[)") : std::string(",")) + row) +
              ",";
  }
  chunks += qztest::Quoted("]}");
  // The first attempt stalls after three rows; the retry gets them all.
  qztest::Canned(key, R"({"db/_all_docs": {"chunks": [)" + chunks +
                          R"(], "stall_after": 3, "stall_ms": 6000, "stall_times": 1}})");
  qz::http::HttpConnection connection;
  // The server stays silent for 6000 ms, far beyond the one second set here, so the connection
  // gives up on the attempt while the stall lasts.
  connection.editConnectionParameters().mLowSpeedLimit = 60;
  connection.editConnectionParameters().mLowSpeedTimeSec = 1;
  std::vector<Row> got;
  qztest::LogCapture log;
  EXPECT_TRUE(qz::couch::FetchCouchDbView(connection, qztest::CannedServer(key), "db", "", "",
                                          nullptr, &Collect, &got, -1, 20000, nullptr));
  // The first attempt delivers r0 to r2 and the second receives all five again. Without skipping
  // the known ones there would be 8 rows.
  ASSERT_EQ(got.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i].id, "r" + std::to_string(i));
  EXPECT_EQ(qztest::CannedLog(key).size(), 2u);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().message.rfind("Fetch 5 doc(s) from view _design//_view/ in ", 0),
            0u);

  // Without a budget the stall ends the walk, silently.
  qztest::Canned(key, R"({"db/_all_docs": {"chunks": [)" + chunks +
                          R"(], "stall_after": 3, "stall_ms": 6000, "stall_times": 1}})");
  // The script was set again just above because its single stall was used up. The old rows have to
  // go as well, or the count below would include them.
  got.clear();
  log.clear();
  EXPECT_FALSE(qz::couch::FetchCouchDbView(connection, qztest::CannedServer(key), "db", "", "",
                                           nullptr, &Collect, &got, -1, 0, nullptr));
  // The rows that came before the stall stay with the caller although the fetch failed.
  EXPECT_EQ(got.size(), 3u);
  EXPECT_TRUE(log.lines().empty() || log.lines().back().type != qz::CRITICAL);
}

// Runs against real view replies: a full walk, a walk by keys, a missing key, a callback that
// stops the walk and a fetch that is cancelled from the start.
TEST(CouchViewFetch, WalksTheStandInAndStopsWhenTheCallbackRefuses) {
  const std::string db = qztest::FreshDb("view");
  qz::qzVariant::qzVariantListImpl docs;
  for (int i = 0; i < 20; ++i) {
    qz::qzVariant::qzVariantMapImpl doc;
    doc["_id"] = "doc" + std::to_string(100 + i);
    doc["text"] = "{[\"]}";
    docs.push_back(doc);
  }
  qztest::BulkDocs(db, docs);
  qz::http::HttpConnection connection;
  std::vector<Row> got;
  EXPECT_TRUE(qz::couch::FetchCouchDbView(connection, qztest::CouchServer(), db, "", "", nullptr,
                                          &Collect, &got, -1, 1800000, nullptr));
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got[0].id, "doc100");

  // Keys are posted as JSON: a missing key gives a row without "id".
  const std::vector<std::string> keys = {"doc105", "doc101"};
  got.clear();
  EXPECT_TRUE(qz::couch::FetchCouchDbView(connection, qztest::CouchServer(), db, "", "", &keys,
                                          &Collect, &got, -1, 0, nullptr));
  ASSERT_EQ(got.size(), 2u);
  // Rows follow the order of the requested keys, not the order of the ids, so doc105 comes before
  // doc101.
  EXPECT_EQ(got[0].id, "doc105");
  const std::vector<std::string> missing = {"doc105", "nothere"};
  qztest::LogCapture log;
  // For an unknown key CouchDB returns a row with "key" and "error". The splitter insists on "id",
  // so the whole fetch fails, although doc105 exists.
  EXPECT_FALSE(qz::couch::FetchCouchDbView(connection, qztest::CouchServer(), db, "", "",
                                           &missing, &Collect, &got, -1, 0, nullptr));
  bool sawMissingId = false;
  for (const auto& line : log.lines())
    sawMissingId |= line.message.rfind("Error while parsing result, missing 'id' entry in json ",
                                       0) == 0;
  EXPECT_TRUE(sawMissingId);

  int seen = 0;
  log.clear();
  EXPECT_FALSE(qz::couch::FetchCouchDbView(connection, qztest::CouchServer(), db, "", "", nullptr,
                                           &StopAtThird, &seen, -1, 0, nullptr));
  // The walk ends at the refusal: none of the other 17 rows reaches the callback.
  EXPECT_EQ(seen, 3);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().message.rfind("Error while fetching view  of document  ", 0), 0u);

  // The flag is set before the call, so the fetch has to fail. Unlike a refusing callback, a
  // cancelled walk logs nothing.
  const bool cancel = true;
  log.clear();
  EXPECT_FALSE(qz::couch::FetchCouchDbView(connection, qztest::CouchServer(), db, "", "", nullptr,
                                           &Collect, &got, -1, 0, &cancel));
  EXPECT_TRUE(log.lines().empty());
}

} // namespace
