// The routines the steps of data version 2.2 on share: JSON documents over
// HTTP, the "timestamped" view's row callback on a real view, and the
// in-memory payload of a binary COPY on the cluster.

#include "CopyPayload.h"
#include "MigrationStep_2_2_to_3_0.h"
#include "QzLogCapture.h"
#include "StepHelpers.h"
#include "StepTestServers.h"

#include <HttpKit/CouchView.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Step = MigrationStep_2_2_to_3_0;
using kv::migration::steps::CopyPayload;

// Checks the shared step routines first alone, then against a real server. The JSON helpers fetch
// from a loopback HTTP server, whose address comes from saved state, and store to CouchDB. The
// view callback is called with hand-made values and then passed to a real view fetch, where its
// false result has to end the fetch. The COPY payload is drained through its feed function and
// then sent to PostgreSQL as rows.
qz::Url TestServer(const std::string& path) {
  qz::Url url = steptest::LoopbackServer(QZ_HTTPKIT_SERVER_STATE, "http");
  url.setNonEncodedPath(path);
  return url;
}

TEST(StepRoutines, FetchJsonMapAnswersAnObjectOrAnEmptyBody) {
  qz::http::HttpConnection connection(true);
  const bool notCancelled = false;
  const bool cancelled = true;
  // An empty body counts as an empty object, so "/bytes/0" succeeds with no members. "/status/200"
  // fails in spite of its code: a 200 alone is not enough for the read to succeed.
  const struct {
    const char* path;
    const bool* cancel;
    bool answer;
    std::size_t members;
  } cases[] = {
      {"/json", nullptr, true, 2},
      {"/bytes/0", nullptr, true, 0},
      {"/json", &notCancelled, true, 2},
      // A cancel found set after the request fails the read whatever came back.
      {"/json", &cancelled, false, 0},
      {"/status/200", nullptr, false, 0},
      {"/status/404", nullptr, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    qz::qzVariant::qzVariantMapImpl document;
    // A leftover entry shows that a successful fetch replaces the map: "/json" must end with 2
    // members, not 3, and the empty body with 0, not 1.
    document["stale"] = qz::qzVariant("x");
    EXPECT_EQ(Step::fetchJsonMap(connection, TestServer(c.path), document, nullptr, nullptr,
                                 nullptr, c.cancel),
              c.answer);
    // After a failure only the answer is checked; the content of the map is left open.
    if (c.answer) {
      EXPECT_EQ(document.size(), c.members);
    }
  }
  qz::qzVariant::qzVariantMapImpl document;
  qz::http::HttpHelpers::HttpResult result;
  // The result carries the HTTP code even when the fetch answers false, so a caller can tell a
  // missing document from other failures.
  EXPECT_FALSE(Step::fetchJsonMap(connection, TestServer("/status/404"), document, &result));
  EXPECT_EQ(result.mHttpCode, 404);
}

TEST(StepRoutines, StoredMapsReadBackWithTheirStringsAndPrintedValues) {
  const std::string db = steptest::FreshCouchDb(qzpgtest::Unique("step22json"));
  const auto server = steptest::CouchServer();
  qz::http::HttpConnection connection(true);
  qz::qzVariant::qzVariantMapImpl document;
  document["version"] = qz::qzVariant("5.0");
  document["n"] = qz::qzVariant(std::int64_t(12));
  // 201 is the code expected for a newly created document; any other answer makes the store fail.
  ASSERT_TRUE(Step::storeJsonMap(connection, server.toDocumentUrl(db, "doc", {}), document, 201));
  // A second PUT without the revision is a conflict.
  qz::http::HttpHelpers::HttpResult result;
  // The map holds no "_rev", so CouchDB takes the put for a conflicting new document and answers
  // 409.
  EXPECT_FALSE(
      Step::storeJsonMap(connection, server.toDocumentUrl(db, "doc", {}), document, 201, &result));
  EXPECT_EQ(result.mHttpCode, 409);

  qz::qzVariant::qzVariantMapImpl read;
  ASSERT_TRUE(Step::fetchJsonMap(connection, server.toDocumentUrl(db, "doc", {}), read));
  EXPECT_EQ(Step::getMapString(read, "version", "none"), "5.0");
  // The number 12 was stored as an integer and comes back as printed text; the default is used
  // only for the key that is missing.
  EXPECT_EQ(Step::getMapString(read, "n", "none"), "12");
  EXPECT_EQ(Step::getMapString(read, "absent", "none"), "none");
}

qz::qzVariant List(const std::vector<qz::qzVariant>& items) {
  qz::qzVariant::qzVariantListImpl elements;
  for (const qz::qzVariant& item : items) elements.push_back(item);
  return qz::qzVariant(std::move(elements));
}

// A valid value is a list of exactly two elements with the timestamp second. Null and negative
// timestamps are collected, while 0 counts as a timestamp, as stamped documents may hold it. Any
// other shape is refused.
TEST(StepRoutines, TimestampRowsCollectOnlyDocumentsWithoutATimestamp) {
  const struct {
    const char* name;
    qz::qzVariant value;
    bool answer;
    bool collected;
  } cases[] = {
      {"null", List({qz::qzVariant("x"), qz::qzVariant()}), true, true},
      {"negative", List({qz::qzVariant("x"), qz::qzVariant(std::int64_t(-1))}), true, true},
      {"zero", List({qz::qzVariant("x"), qz::qzVariant(std::int64_t(0))}), true, false},
      {"positive", List({qz::qzVariant("x"), qz::qzVariant(std::int64_t(42))}), true, false},
      {"string", qz::qzVariant("x"), false, false},
      {"three elements", List({qz::qzVariant("x"), qz::qzVariant(), qz::qzVariant()}), false,
       false},
      {"one element", List({qz::qzVariant("x")}), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::LogCapture capture;
    std::vector<std::string> ids;
    qz::qzVariant key;
    // The callback takes its value by non-const reference and the case is const, so it gets a
    // copy.
    qz::qzVariant value = c.value;
    EXPECT_EQ(kv::migration::steps::collectUntimestampedDocument("doc", key, value, &ids), c.answer);
    EXPECT_EQ(ids.size(), c.collected ? 1u : 0u);
    // Compares two booleans: the critical line must be logged when the row is refused and must not
    // appear when it is accepted.
    EXPECT_EQ(capture.has(qz::CRITICAL, "", "Malformed 'timestamped' view result"), !c.answer);
  }
}

TEST(StepRoutines, AMalformedViewRowStopsTheFetch) {
  const std::string db = steptest::FreshCouchDb(qzpgtest::Unique("step22view"));
  // The map function emits the member "v" unchanged, so each document below decides the exact
  // shape of its row.
  steptest::PutDocument(db, "_design/global",
                        R"({"views":{"timestamped":{"map":"function(doc){ emit(doc._id, doc.v); }"}}})");
  steptest::PutDocument(db, "a", R"({"v":["a",null]})");
  steptest::PutDocument(db, "b", R"({"v":["b",7]})");
  steptest::PutDocument(db, "c", R"({"v":"not a pair"})");
  steptest::PutDocument(db, "d", R"({"v":["d",-1]})");
  qz::http::HttpConnection connection(true);
  std::vector<std::string> ids;
  qztest::LogCapture capture;
  EXPECT_FALSE(qz::couch::FetchCouchDbView(connection, steptest::CouchServer(), db, "global",
                                           "timestamped", nullptr,
                                           &kv::migration::steps::collectUntimestampedDocument,
                                           &ids, -1, 10000, nullptr));
  // Rows arrive in key order: "a" is collected, "b" is passed over for its 7, and "c" stops the
  // fetch. "d" would qualify with its -1 but is never reached. What was collected before the
  // failure stays in the list.
  EXPECT_EQ(ids, std::vector<std::string>{"a"});
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Malformed 'timestamped' view result"));
}

TEST(StepRoutines, CopyPayloadIsFedInPiecesOfTheServersBufferSize) {
  const char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The cursor is the only state kept between calls: each call has to move it past the bytes it
  // handed out.
  CopyPayload::Cursor cursor{bytes, sizeof bytes};
  std::vector<int> pieces;
  std::string received;
  for (;;) {
    char buffer[4];
    // Ten bytes through a buffer of four come out as 4, 4 and 2. The following 0 marks the end of
    // the data, so the loop records it before leaving.
    const int n = CopyPayload::feedCopyPayload(nullptr, buffer, sizeof buffer, nullptr, &cursor);
    pieces.push_back(n);
    received.append(buffer, n);
    if (n == 0) break;
  }
  EXPECT_EQ(pieces, (std::vector<int>{4, 4, 2, 0}));
  // The length is given explicitly because the first byte is zero and would end a C string at
  // once.
  EXPECT_EQ(received, std::string(bytes, sizeof bytes));
}

TEST(StepRoutines, CopyPayloadRowsReachTheServer) {
  const std::string db = steptest::FreshPgDb(qzpgtest::Unique("step22copy"));
  qzpgtest::RawQuery("CREATE TABLE copied(ts bigint, docid text)", db);
  steptest::StepContext parts;
  qz::pg::qzPostgreConnectionParameters parameters = parts.mParameters.mPgParameters;
  parameters.mDbName = db;
  qz::pg::qzPostgreConnectionLocker locker(parts.mPgPool, parameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  ASSERT_TRUE(locker.isConnectionValid());
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  // Binary COPY converts nothing, so the fields written must match these columns in order and
  // type: a 64-bit integer for bigint, then a string for text.
  const std::string copy = "COPY copied(ts, docid) FROM STDIN (FORMAT binary)";
  {
    // The argument is the number of columns, which each tuple must then supply.
    CopyPayload payload(2);
    ASSERT_TRUE(payload.isValid());
    // Rows well past one buffer of the server's reads.
    for (std::int64_t i = 0; i < 20000; ++i)
      payload.editWriter() << qz::pg::pgStreamTupleBegin() << i << ("conf:" + std::to_string(i))
                           << qz::pg::pgStreamTupleEnd();
    ASSERT_TRUE(payload.execute(query, copy)) << query.getLastErrorMsg();
  }
  // The sum of 0 to 19999 is 20000 * 19999 / 2 = 199990000. The maximum compares text, so
  // "conf:9999" ranks above "conf:19999".
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) || '|' || sum(ts) || '|' || max(docid) FROM copied", db),
            "20000|199990000|conf:9999");

  // A row short of a field breaks the stream: nothing is sent.
  CopyPayload broken(2);
  // Only one field is written where the payload was built for two.
  broken.editWriter() << qz::pg::pgStreamTupleBegin() << std::int64_t(1)
                      << qz::pg::pgStreamTupleEnd();
  EXPECT_FALSE(broken.execute(query, copy));
  // No column at all: no stream.
  CopyPayload empty(0);
  EXPECT_FALSE(empty.isValid());
  EXPECT_TRUE(empty.getBytes().empty());
  // The count is unchanged, so the broken payload added no row.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM copied", db), "20000");
  qzpgtest::RawQuery("DROP DATABASE \"" + db + "\" WITH (FORCE)");
}

} // namespace
