// The uploader against a real store: batch limits, the merge rule, invalid
// documents, the failure flag and the sequence contiguity report.

#include "DocStoreTestSupport.h"

#include "QzLogCapture.h"

#include <PgRecordStore/DocStoreUploader.h>

#include <JsonKit/Json2Variant.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreResult.h>

namespace docstoretest {
namespace {

using kv::server::DocStoreUploader;
using Uploader = DocStoreTest;

constexpr const char* kCorruption = "DocStore corruption generated sequence number are not contiguous !! ";

qz::qzVariant::qzVariantMapImpl Doc(const std::string& id, qz::qzVariant ts, const std::string& type) {
  qz::qzVariant::qzVariantMapImpl map;
  map["id"] = id;
  map["ts"] = ts;
  map["type"] = type;
  return map;
}

TEST_F(Uploader, BatchGoesAtTheDocumentLimit) {
  bool failed = false;
  DocStoreUploader uploader(failed, mPool, mParameters, &TypeCode, {}, false, "", 10000, 1ull << 40);
  const std::vector<char> content = Content("{}");
  for (int i = 0; i < 9999; ++i) uploader.addCompressedDocument("d" + std::to_string(i), 5, 1, content);
  uploader.uploadDocuments(false);
  EXPECT_EQ(Rows(mDatabase).size(), 0u);
  uploader.addCompressedDocument("d9999", 5, 1, content);
  EXPECT_EQ(Rows(mDatabase).size(), 10000u);
  EXPECT_FALSE(failed);
  EXPECT_EQ(uploader.getUpdatedDocCount(), 10000u);
}

TEST_F(Uploader, BatchGoesAtTheByteLimit) {
  bool failed = false;
  DocStoreUploader uploader(failed, mPool, mParameters, &TypeCode, {}, false, "", 1000, 4096);
  const std::vector<char> content(3000, 'x');
  uploader.addCompressedDocument("a", 5, 1, content);
  EXPECT_EQ(Rows(mDatabase).size(), 0u);
  uploader.addCompressedDocument("b", 5, 1, content);
  EXPECT_EQ(Rows(mDatabase).size(), 2u);
}

TEST_F(Uploader, MergeKeepsTheGreatestTimeStamp) {
  store(mDatabase, {{"a", 10, R"({"v":1})"}, {"b", 10, R"({"v":1})"}, {"c", 10, R"({"v":1})"}});
  const std::vector<StoredRow> before = Rows(mDatabase);
  store(mDatabase, {{"a", 9, R"({"v":2})"}, {"b", 10, R"({"v":2})"}, {"c", 11, R"({"v":2})"}, {"d", 1, "{}"}});
  const std::vector<StoredRow> after = Rows(mDatabase);
  ASSERT_EQ(after.size(), 4u);
  // Older and equal revisions keep their row and sequence.
  EXPECT_EQ(after[0].docname, "a");
  EXPECT_EQ(after[0].seq, before[0].seq);
  EXPECT_EQ(Decoded(after[0].content), R"({"v":1})");
  EXPECT_EQ(after[1].docname, "b");
  EXPECT_EQ(after[1].seq, before[1].seq);
  // The newer one takes a new sequence; the sequences lost by the two kept
  // rows leave a gap before it.
  EXPECT_EQ(after[2].docname, "c");
  EXPECT_EQ(after[2].seq, before[2].seq + 3);
  EXPECT_EQ(after[2].ts, 11);
  EXPECT_EQ(Decoded(after[2].content), R"({"v":2})");
  EXPECT_EQ(after[3].docname, "d");
}

TEST_F(Uploader, NameTwiceInOneBatchStoresNothing) {
  qztest::LogCapture log;
  bool failed = false;
  DocStoreUploader uploader(failed, mPool, mParameters, &TypeCode, {}, false, "", 100, 1ull << 30);
  uploader.addCompressedDocument("same", 5, 1, Content("{}"));
  uploader.addCompressedDocument("same", 5, 2, Content("{}"));
  uploader.uploadDocuments(true);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(Rows(mDatabase).empty());
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "ON CONFLICT DO UPDATE command cannot affect row a second time"));
}

TEST_F(Uploader, InvalidDocumentsSetTheFlagUntilResetAndClear) {
  struct Case {
    const char* what;
    qz::qzVariant::qzVariantMapImpl document;
  };
  const std::vector<Case> cases = {
      {"ts is text", Doc("a", qz::qzVariant("12"), "conf")},
      {"ts missing", [] { auto d = Doc("a", 1ll, "conf"); d.erase(d.find("ts")); return d; }()},
      {"unknown type", Doc("a", qz::qzVariant(12ll), "nosuchtype")},
      {"empty name", Doc("", qz::qzVariant(12ll), "conf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qztest::LogCapture log;
    bool failed = false;
    DocStoreUploader uploader(failed, mPool, mParameters, &TypeCode, {}, false, "", 100, 1ull << 30);
    uploader.addDocument(c.document);
    EXPECT_TRUE(failed);
    std::string json;
    ASSERT_TRUE(qz::json::Json2Variant::Convert(c.document, json, false));
    EXPECT_EQ(log.count("Invalid document " + json), 1);
    // Ignored while the flag is set, even a forced upload.
    uploader.addDocument(Doc("good", 1ll, "conf"));
    uploader.uploadDocuments(true);
    EXPECT_TRUE(Rows(mDatabase).empty());
    EXPECT_EQ(uploader.getUpdatedDocCount(), 1u);
    failed = false;
    uploader.clearBatch();
    uploader.addDocument(Doc("good", 1ll, "conf"));
    uploader.uploadDocuments(true);
    EXPECT_FALSE(failed);
    ASSERT_EQ(Rows(mDatabase).size(), 1u);
    EXPECT_EQ(Decoded(Rows(mDatabase)[0].content), R"({"id":"good","ts":1,"type":"conf"})");
    RunScript("DELETE FROM \"DocStore\".\"Documents\"", mDatabase);
  }
}

TEST_F(Uploader, ForcedUploadOfAnEmptyBatchDoesNothing) {
  qztest::LogCapture log;
  bool failed = false;
  int calls = 0;
  DocStoreUploader uploader(failed, mPool, mParameters, &TypeCode,
                            [&](const qz::pg::qzPostgreResult&, unsigned long long) { ++calls; }, true, "x", 10,
                            1000);
  uploader.uploadDocuments(true);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Uploader, UnreachableStoreFailsTheBatch) {
  qztest::LogCapture log;
  bool failed = false;
  qz::pg::qzPostgreConnectionParameters gone = mParameters;
  gone.mDbName = "no_such_database_here";
  DocStoreUploader uploader(failed, mPool, gone, &TypeCode, {}, false, "", 10, 1000);
  uploader.addCompressedDocument("a", 5, 1, Content("{}"));
  uploader.uploadDocuments(true);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "no_such_database_here"));
}

TEST_F(Uploader, LoggedBatchNamesItsDocumentsAndCallsBack) {
  store(mDatabase, {{"a", 10, "{}"}});
  qztest::LogCapture log;
  bool failed = false;
  unsigned long long counted = 0;
  int returned = 0;
  DocStoreUploader uploader(failed, mPool, mParameters, &TypeCode,
                            [&](const qz::pg::qzPostgreResult& result, unsigned long long count) {
                              counted = count;
                              returned = result.getRowCount();
                            },
                            true, "add from dump", 10, 1ull << 30);
  uploader.addCompressedDocument("a", 5, 5, Content("{}"));
  uploader.addCompressedDocument("b", 5, 7, Content("{}"));
  uploader.uploadDocuments(true);
  EXPECT_FALSE(failed);
  EXPECT_EQ(counted, 2u);
  EXPECT_EQ(returned, 1);
  const std::int64_t seq = Rows(mDatabase).back().seq;
  EXPECT_EQ(log.count("About to add from dump in '" + mDatabase + "' 2 docs (1 were inserted or updated) :  \"a\"@5 "
                      "\"b\"@7\nInserted/Updated docs : \"b\"@7:" + std::to_string(seq)),
            1);
}

TEST_F(Uploader, ContiguityReportOnlyWhenSomethingElseDrewFromTheSequence) {
  store(mDatabase, {{"d1", 10, "{}"}, {"d2", 10, "{}"}, {"d3", 10, "{}"}, {"d4", 10, "{}"}, {"d5", 10, "{}"}});
  auto upload = [&](const std::vector<std::pair<std::string, long long>>& documents) {
    bool failed = false;
    DocStoreUploader uploader(failed, mPool, mParameters, &TypeCode, {}, true, "", 100, 1ull << 30);
    for (const auto& [name, ts] : documents) uploader.addCompressedDocument(name, 5, ts, Content("{}"));
    uploader.uploadDocuments(true);
    EXPECT_FALSE(failed);
  };
  {
    // Both ends of the batch are older than what is stored: only the middle
    // rows come back, and their span is below the batch count.
    qztest::LogCapture log;
    upload({{"d1", 5}, {"d2", 20}, {"d3", 20}, {"d4", 20}, {"d5", 5}});
    EXPECT_FALSE(log.has(qz::CRITICAL, "", kCorruption));
  }
  {
    // Every row comes back, drawn at a stride as if another writer took
    // every other value.
    ASSERT_EQ(RunScript("ALTER SEQUENCE \"DocStore\".\"Documents_seq_seq\" INCREMENT BY 2", mDatabase), "");
    qztest::LogCapture log;
    upload({{"n1", 1}, {"n2", 1}, {"n3", 1}});
    EXPECT_TRUE(log.has(qz::CRITICAL, "", kCorruption));
  }
  {
    // Only the two ends come back, still wider than the batch.
    qztest::LogCapture log;
    upload({{"d1", 30}, {"d2", 1}, {"d3", 30}});
    EXPECT_TRUE(log.has(qz::CRITICAL, "", kCorruption));
  }
}

} // namespace
} // namespace docstoretest

namespace docstoretest {
namespace {

TEST_F(Uploader, PooledConnectionComesBackClean) {
  store(mDatabase, {{"a", 1, "{}"}});
  // The only idle connection of the pool for these parameters: the uploader's.
  ASSERT_EQ(mPool.getIdleConnectionCount(), 1u);
  qz::pg::qzPostgreConnectionLocker locker(mPool, mParameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  ASSERT_TRUE(locker.isConnectionValid());
  qz::pg::qzPostgreSynchronousGenericQuery query(locker);
  ASSERT_TRUE(query.execSynchronous("SELECT (to_regclass('pg_temp.tmp') IS NULL)::text || "
                                    "current_setting('client_min_messages')"));
  EXPECT_EQ(query.getResult().getValueAsText(0, 0), "truenotice");
}

} // namespace
} // namespace docstoretest
