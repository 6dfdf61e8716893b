// The synchronisation check against a build database of the test cluster and
// indexes, aliases and documents seeded in the search-server stand-in; the
// check's timer reads a clock the tests move.

#include <DaemonRelayCore/CheckForEsSync.h>

#include "CouchTestSupport.h"
#include "PgTestSupport.h"

#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using kv::proxy::CheckForEsSync;

// Drives CheckForEsSync by changing, between polls, what the build database and the project's
// index hold. The database lists each document's expected ts and doctypeid, the index supplies the
// ts and type found, and poll compares them through one check object that keeps its progress from
// call to call, so the order of seeding and polling matters. The clock is mNow and moves only when
// a test adds to it. TearDown drops the database and the indexes that makeIndex recorded.
class CheckForEsSyncTest : public ::testing::Test {
protected:
  void SetUp() override {
    mProject = qzpgtest::Unique("essync") + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Elasticsearch refuses capitals in index names, and the test names have them. The cast keeps
    // tolower defined for negative char values.
    for (char& c : mProject) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    mBuild = mProject + "_build";
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mBuild));
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(mBuild)));
    std::string sql = "CREATE SCHEMA \"Metadata\"; CREATE TABLE \"Metadata\".\"JsonDocuments\" (docname TEXT "
                      "COLLATE \"C\" NOT NULL, ts INT8, doctypeid INT2 NOT NULL);";
    // The child tables declare no columns and inherit all three, so a plain query on JsonDocuments
    // also returns their rows.
    for (const char* table : {"JsonAttachedDocuments", "JsonExistingMetadataDocuments", "JsonProjectDocuments"})
      sql += std::string("CREATE TABLE \"Metadata\".\"") + table + "\" () INHERITS (\"Metadata\".\"JsonDocuments\");";
    ASSERT_EQ(qzpgtest::RawQuery(sql, mBuild), "");
  }
  void TearDown() override {
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mBuild));
    for (const std::string& index : mIndexes) qz::http::HttpHelpers::HttpDelete(mConnection, at(index));
  }

  qz::Url at(const std::string& path) const { return qztest::TestServer::At(qztest::TestServer::Get().mEs, path); }
  // A failed ASSERT returns only from this helper: the calling test is marked as failed but runs
  // on.
  void put(const std::string& path, const std::string& json) {
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPutJson(mConnection, at(path), json.data(), json.size(), 200)) << path;
  }
  void post(const std::string& path, const std::string& json) {
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPostJson(mConnection, at(path), json.data(), json.size(), 200)) << path;
  }
  /// A physical index with the river's mapping metadata.
  void makeIndex(const std::string& index, const std::string& descriptor, long long lastSyncSeq) {
    // For d1 and 7 the body is
    // {"mappings":{"_doc":{"_meta":{"creationdescriptor":"d1","lastsyncseq":7}}}}.
    put(index, R"({"mappings":{"_doc":{"_meta":{"creationdescriptor":")" + descriptor +
                   R"(","lastsyncseq":)" + std::to_string(lastSyncSeq) + "}}}}");
    mIndexes.push_back(index);
  }
  void alias(const std::string& index, const std::string& alias) {
    post("_aliases", R"({"actions":[{"add":{"index":")" + index + R"(","alias":")" + alias + R"("}}]})");
  }
  void index(const std::string& index, const std::string& id, const std::string& source) {
    // A bulk body is an action line and a source line, each closed by a newline. An id already
    // present is overwritten, which is how the tests move a document to another version or type.
    post(index + "/_bulk", R"({"index":{"_id":")" + id + "\"}}\n" + source + "\n");
  }
  // The tests pair type 1 with projectdocument, 2 with attacheddocument, 3 with partmetadata and 5
  // with conf; a mismatch such as 3 with linkmetadata makes the check fail.
  void listInBuild(const std::string& table, const std::string& name, long long ts, int type) {
    ASSERT_EQ(qzpgtest::RawQuery("INSERT INTO \"Metadata\".\"" + table + "\" VALUES ('" + name + "', " +
                                     std::to_string(ts) + ", " + std::to_string(type) + ")",
                                 mBuild),
              "");
  }
  // The default limit of ten minutes cannot run out while mNow stands still.
  CheckForEsSync::Res poll(CheckForEsSync& check, std::uint32_t maxWaitMs = 600000) {
    return check.checkForSync(mBuild, mProject, mPgPool, mHttpPool, qzpgtest::Params(), qztest::Es(), maxWaitMs);
  }
  /// A river-fed index as the adapter leaves it: both aliases on one index.
  void makeProjectIndex(long long lastSyncSeq) {
    makeIndex(mProject + "_v1", "d1", lastSyncSeq);
    alias(mProject + "_v1", mProject);
    alias(mProject + "_v1", mProject + "_indexing");
  }

  std::string mProject;
  std::string mBuild;
  std::vector<std::string> mIndexes;
  // Declared before mCheck so that it is initialised before the check can call the clock.
  std::int64_t mNow = 1000;
  CheckForEsSync mCheck{[this] { return mNow; }};
  qz::http::HttpConnection mConnection;
  qz::pg::qzPostgreConnectionPool mPgPool{"CheckForEsSyncTest"};
  qz::http::HttpConnectionPool mHttpPool;
};

TEST_F(CheckForEsSyncTest, WaitsForTheIndexThenForEachDocumentThenForTheRiverSequence) {
  listInBuild("JsonProjectDocuments", "a", 2, 5);
  listInBuild("JsonAttachedDocuments", "b", 1, 2);
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Waiting);
  EXPECT_EQ(mCheck.getLastWaitReasonOrError(), "Wait for index/river creation");

  makeProjectIndex(7);
  index(mProject, "b", R"({"ts":1,"type":"attacheddocument"})");
  // The build lists 'a' at ts 2 and the index has 1, so this document holds the check back; 'b'
  // matches at 1.
  index(mProject, "a", R"({"ts":1,"type":"conf"})");
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Waiting);
  EXPECT_EQ(mCheck.getLastWaitReasonOrError(), "Wait for Document 'a' (found an older version 1, was expected at least 2)");
  EXPECT_EQ(mCheck.getLastWaitedDocName(), "a");

  // The expected ts is a minimum: 3 satisfies the 2 listed in the build.
  index(mProject, "a", R"({"ts":3,"type":"conf"})");
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Waiting);
  EXPECT_EQ(mCheck.getLastWaitReasonOrError(), "Wait for com.3davavi:indexinfo creation");
  EXPECT_EQ(mCheck.getLastWaitedDocName(), "");

  // Without a seq field the document counts as sequence 0, short of the 7 set as lastsyncseq.
  index(mProject, "com.3davavi:indexinfo", R"({"other":1})");
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Waiting);
  EXPECT_EQ(mCheck.getLastWaitReasonOrError(), "Wait for com.3davavi:indexinfo update, doc seq is 0 need to reach 7");

  index(mProject, "com.3davavi:indexinfo", R"({"seq":7})");
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Synchronized);
}

TEST_F(CheckForEsSyncTest, FailsOnAnotherTypeAndRestartsOnARebuiltIndex) {
  listInBuild("JsonExistingMetadataDocuments", "m", 4, 3);
  makeProjectIndex(1);
  // The ts matches, so the type alone decides, and the answer is Failed rather than Waiting.
  index(mProject, "m", R"({"ts":4,"type":"linkmetadata"})");
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Failed);
  EXPECT_EQ(mCheck.getLastWaitReasonOrError(),
            "Doc type inconsistancy for document 'm' expected 'partmetadata' got 'linkmetadata'");

  // The same check object goes on after a failure. The next poll gets past 'm' and stops at the
  // sequence, 0 against 1.
  index(mProject, "m", R"({"ts":4,"type":"partmetadata"})");
  index(mProject, "com.3davavi:indexinfo", R"({"seq":0})");
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Waiting);
  // The index is rebuilt under the alias: phase C sees a new descriptor.
  makeIndex(mProject + "_v2", "d2", 1);
  post("_aliases", R"({"actions":[{"add":{"index":")" + mProject + R"(_v2","alias":")" + mProject + R"("}}]})");
  // The descriptor went from d1 to d2, so this poll drops the progress made and gives no reason;
  // the one after it looks for the documents anew.
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Waiting);
  EXPECT_EQ(mCheck.getLastWaitReasonOrError(), "");
  // Started over: the new index lacks the document.
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Waiting);
  EXPECT_EQ(mCheck.getLastWaitReasonOrError(), "Wait for Document 'm' (not found in index, expected version is 4)");
}

TEST_F(CheckForEsSyncTest, AWaitPastTheLimitAnswersWaitedTooLongWithTheIndexState) {
  listInBuild("JsonProjectDocuments", "late", 1, 1);
  makeProjectIndex(3);
  EXPECT_EQ(poll(mCheck, 500), CheckForEsSync::Waiting);
  // The first poll ran at 1000 and the clock now shows 1501, so 501 ms have passed against a limit
  // of 500.
  mNow += 501;
  EXPECT_EQ(poll(mCheck, 500), CheckForEsSync::WaitedTooLong);
  const std::string reason = mCheck.getLastWaitReasonOrError();
  // rfind from position 0 can match only at the start, so this tests a prefix; the index state
  // begins with the brace.
  EXPECT_EQ(reason.rfind("Wait for Document 'late' (not found in index, expected version is 1) {", 0), 0u) << reason;
  EXPECT_NE(reason.find("\"index\":\"" + mProject + "\""), std::string::npos) << reason;
  EXPECT_NE(reason.find("\"index\":\"" + mProject + "_indexing\""), std::string::npos) << reason;
  EXPECT_NE(reason.find("\"idx_creation_descriptor\":\"d1\""), std::string::npos) << reason;
  EXPECT_NE(reason.find("\"status\":\"green\""), std::string::npos) << reason;
  // No document store exists for the project: the status says so.
  EXPECT_NE(reason.find(" fail to retrieve docstore status "), std::string::npos) << reason;
}

} // namespace

namespace {

TEST_F(CheckForEsSyncTest, ATableOfManyPagesIsWalkedToItsEndAndResumesAtTheMissingDocument) {
  // 25,000 names: pages of 10,000, 10,000 and 5,000, then an empty one.
  ASSERT_EQ(qzpgtest::RawQuery("INSERT INTO \"Metadata\".\"JsonProjectDocuments\" SELECT 'doc' || "
                               "lpad(i::text, 5, '0'), 1, 1 FROM generate_series(0, 24999) AS i",
                               mBuild),
            "");
  makeProjectIndex(2);
  std::string bulk;
  for (int i = 0; i < 25000; ++i) {
    // Zero-padding gives the same names as lpad in the SQL and keeps byte order equal to number
    // order, so doc17000 falls on the second page, 10000 to 19999.
    char name[16];
    std::snprintf(name, sizeof name, "doc%05d", i);
    if (i != 17000) bulk += std::string(R"({"index":{"_id":")") + name + "\"}}\n{\"ts\":1,\"type\":\"projectdocument\"}\n";
  }
  // The sequence already meets the lastsyncseq of 2, which leaves doc17000 as the one thing to
  // wait for.
  bulk += "{\"index\":{\"_id\":\"com.3davavi:indexinfo\"}}\n{\"seq\":2}\n";
  post(mProject + "/_bulk", bulk);
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Waiting);
  EXPECT_EQ(mCheck.getLastWaitReasonOrError(),
            "Wait for Document 'doc17000' (not found in index, expected version is 1)");
  index(mProject, "doc17000", R"({"ts":1,"type":"projectdocument"})");
  EXPECT_EQ(poll(mCheck), CheckForEsSync::Synchronized);
}

} // namespace
