#include <DaemonRelayCore/ConfCacheUpdater.h>
#include <DaemonRelayCore/ConfCacheUpdaterThread.h>
#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>
#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ServersSwissKnife.h>
#include <TaskCore/ConfInformation.h>

#include "BuildFixture.h"
#include "CouchTestSupport.h"
#include "DocStoreContentCodec.h"
#include "CannedSearchHits.h"
#include "PgTestSupport.h"
#include "QzLogCapture.h"

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <JsonKit/Json2Variant.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::deployment::ServersSwissKnife;

// A valid configuration definition of id `id`.
std::string Conf(const std::string& id) {
  return R"({"id":")" + id + R"(","effectivity":{"col":["red"]}})";
}

std::string Hex(const std::vector<char>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    text += digits[(static_cast<unsigned char>(c) >> 4) & 15];
    text += digits[static_cast<unsigned char>(c) & 15];
  }
  return text;
}

// A restored build of a project of its own, its document store and its
// search index (on the stand-in) at configuration sequence 7.
class PublishBuildTest : public ::testing::Test {
protected:
  void SetUp() override {
    mRoot = fs::temp_directory_path() / qzpgtest::Unique("publish");
    mBuild = qzpgtest::Unique("pbl");
    mProject = qzpgtest::Unique("prj");
    mStore = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(mProject);
    mSource = qzpgtest::Unique("psrc");
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mSource));
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(mSource)));
    qzpgtest::RawQuery(qzbuildtest::BuildSchema(R"SQL(
CREATE TABLE "Metadata"."JsonConfDocuments" (docname text);
INSERT INTO "Metadata"."JsonConfDocuments" VALUES ('c1'), ('c2'), ('c9');
UPDATE "ZeRirAro"."BuildProperties" SET jsondata = json_build_object('projectid', ')SQL" + mProject + "');"),
                       mSource);
    ASSERT_TRUE(mKnife.createPgDump(qzpgtest::Params(mSource), (mRoot / mBuild).string()));
    ASSERT_TRUE(mKnife.restoreBuild(qzpgtest::Params(), (mRoot / mBuild).string(), 2, true, mCancel, {}));
    ASSERT_TRUE(mKnife.createProjectDocStoreDb(qzpgtest::Params(mStore)));

    ASSERT_TRUE(qz::http::HttpHelpers::HttpPutJson(mHttp, es(mProject), "{}", 2, 200));
    std::string body;
    qz::http::HttpHelpers::HttpResult result;
    result.mBody = &body;
    ASSERT_TRUE(qz::http::HttpHelpers::HttpGet(mHttp, es(mProject + "/_settings"), &result));
    qz::qzVariant::qzVariantMapImpl settings;
    ASSERT_TRUE(qz::json::ParseJsonMap(body, settings));
    const std::string meta = R"({"_meta":{"creationdescriptor":")" +
                             kv::proxy::DocStoreRiverEsAdapter::ComputeCreationDescriptor(settings) +
                             R"(","lastconforlinkmdseq":7}})";
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPutJson(mHttp, es(mProject + "/_mapping/_doc"), meta.data(), meta.size(),
                                                   200));
  }
  void TearDown() override {
    qz::http::HttpHelpers::HttpDelete(mHttp, es(mProject));
    mPool.closeAndClearAllConnections();
    for (const std::string& name : {mBuild, mStore, mSource})
      qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(name));
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
  }

  qz::Url es(const std::string& path) const { return qztest::TestServer::At(qztest::TestServer::Get().mEs, path); }
  std::string sql(const std::string& text) { return qzpgtest::RawQuery(text, mBuild); }
  void storeDoc(const std::string& name, const std::string& json) {
    std::vector<char> content;
    if (!json.empty()) {
      ASSERT_TRUE(kv::proxy::impl::EncodeDocStoreContent(json.data(), json.size(), content));
    }
    qzpgtest::RawQuery("INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type, doccontent) VALUES ('" + name +
                           "', 1, 5, decode('" + Hex(content) + "', 'hex'))",
                       mStore);
  }
  std::string cache() {
    return sql("SELECT string_agg(confid || ':' || confdocseq || ':' || lastconforlinkmdseq, ' ' ORDER BY confid) "
               "FROM \"MetadataCache\".\"Confs\"");
  }
  kv::conf::ConfCacheUpdater updater() {
    return kv::conf::ConfCacheUpdater(qzpgtest::Params(), mPool, qztest::Es(), mHttpPool);
  }

  fs::path mRoot;
  std::string mBuild, mProject, mStore, mSource;
  bool mCancel = false;
  ServersSwissKnife mKnife{nullptr};
  qz::pg::qzPostgreConnectionPool mPool{"PublishBuildTest"};
  qz::http::HttpConnectionPool mHttpPool;
  qz::http::HttpConnection mHttp;
};

TEST_F(PublishBuildTest, PublicationFillsTheCacheAndAnswersTheComment) {
  storeDoc("c1", Conf("c1"));
  storeDoc("c2", "");
  // A row of a configuration the store no longer holds.
  sql("SELECT \"Metadata\".confs_createOrUpdateDefinition(true, 'c9', 'q', '{}', 1, 1)");

  qztest::LogCapture log;
  qz::elasticsearch::ESConnectionParameters es = qztest::Es();
  std::string comment = "stale";
  ASSERT_TRUE(mKnife.publishBuild(mPool, qzpgtest::Params(), es, mBuild, mProject, comment));
  EXPECT_EQ(comment, sql("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = '" + mBuild +
                         "'"));
  EXPECT_NE(comment.find(mProject), std::string::npos);
  EXPECT_EQ(cache(), "c1:1:7");
  EXPECT_EQ(log.count("Conf documents are missing [c9]"), 1);
  // An empty stored content is an empty document, which does not read.
  EXPECT_EQ(log.count("Fail to update conf c2"), 1);
  EXPECT_EQ(sql("SELECT option_value FROM pg_options_to_table((SELECT ftoptions FROM pg_foreign_table WHERE "
                "ftrelid = '\"Metadata\".elasticsearch'::regclass)) WHERE option_name = 'index'"),
            mProject);

  // A port above 32767 reaches the foreign tables whole.
  es.setPort(40000);
  EXPECT_FALSE(mKnife.publishBuild(mPool, qzpgtest::Params(), es, mBuild, mProject, comment));
  EXPECT_TRUE(comment.empty());
  EXPECT_EQ(sql("SELECT option_value FROM pg_options_to_table((SELECT ftoptions FROM pg_foreign_table WHERE "
                "ftrelid = '\"Metadata\".elasticsearchscroll'::regclass)) WHERE option_name = 'port'"),
            "40000");
  EXPECT_EQ(log.count("Fail to update confs"), 1);
}

TEST_F(PublishBuildTest, ACurrentCacheAsksNothingOfTheStore) {
  storeDoc("c1", Conf("c1"));
  storeDoc("c2", Conf("c2"));
  storeDoc("c9", Conf("c9"));
  ASSERT_TRUE(updater().updateConfOfBuild(mBuild));
  EXPECT_EQ(cache(), "c1:1:7 c2:2:7 c9:3:7");
  // Without its store, only a current cache can still succeed.
  mPool.closeAndClearAllConnections();
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mStore));
  qztest::LogCapture log;
  EXPECT_TRUE(updater().updateConfOfBuild(mBuild));
  for (const auto& line : log.lines()) EXPECT_NE(line.type, qz::CRITICAL) << line.message;
  // A newer index makes the whole cache stale, and the store is needed.
  sql("UPDATE \"MetadataCache\".\"Confs\" SET lastconforlinkmdseq = 6 WHERE confid = 'c2'");
  EXPECT_FALSE(updater().updateConfOfBuild(mBuild));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to update conf of build '" + mBuild + "', fail to open db "));
}

// The index name is the caller's: it reaches the search tables as it is,
// whatever quotes it holds, and changes no statement.
TEST_F(PublishBuildTest, AnIndexNameWithQuotesIsStoredAsItIs) {
  const std::string index = "it's \"odd\"'); DROP TABLE \"ZeRirAro\".\"BuildProperties\"; --";
  std::string comment;
  ASSERT_TRUE(mKnife.publishBuild(mPool, qzpgtest::Params(), qztest::Es(), mBuild, index, comment));
  EXPECT_EQ(sql("SELECT option_value FROM pg_options_to_table((SELECT ftoptions FROM pg_foreign_table WHERE "
                "ftrelid = '\"Metadata\".elasticsearchscroll'::regclass)) WHERE option_name = 'index'"),
            index);
  EXPECT_EQ(sql("SELECT count(*) FROM \"ZeRirAro\".\"BuildProperties\""), "1");
}

// The build's list of configurations is generation output with no key: a
// name listed twice is one configuration, written once and kept.
// A name missing from the list (NULL, last in the server's order) names
// nothing: the walk must not take it for the end of the list.
TEST_F(PublishBuildTest, ANameListedTwiceIsKeptAndAMissingNameIgnored) {
  sql("INSERT INTO \"Metadata\".\"JsonConfDocuments\" VALUES ('c2'), ('c9'), (NULL)");
  storeDoc("c1", Conf("c1"));
  storeDoc("c2", Conf("c2"));
  qztest::LogCapture log;
  ASSERT_TRUE(updater().updateConfOfBuild(mBuild));
  EXPECT_EQ(cache(), "c1:1:7 c2:2:7");
  EXPECT_EQ(log.count("Conf documents are missing [c9]"), 1);
}

TEST_F(PublishBuildTest, FailuresBeforeAnyWrite) {
  qztest::LogCapture log;
  std::string comment;
  sql("UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = '{\"projectid\": \"\"}'");
  EXPECT_FALSE(mKnife.publishBuild(mPool, qzpgtest::Params(), qztest::Es(), mBuild, mProject, comment));
  EXPECT_EQ(log.count("Failed to retrieve projectid"), 1);
  EXPECT_FALSE(updater().updateConfOfBuild(mBuild));
  EXPECT_EQ(log.count("Fail to update conf of build '" + mBuild + "', fail to retrieve project id"), 1);

  sql("UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = json_build_object('projectid', 'gone" + mProject +
      "')");
  EXPECT_FALSE(updater().updateConfOfBuild(mBuild));
  EXPECT_EQ(log.count("Could not update conf, index is missing or invalid"), 1);
  EXPECT_FALSE(mKnife.publishBuild(mPool, qzpgtest::Params(), qztest::Es(), "no" + mBuild, mProject, comment));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to open connection to selected build db "));
  EXPECT_EQ(cache(), "");
}

// The search tables of a published build, made again on a second database
// of canned hits (CannedSearchHits.h), keep the columns they were made with.
TEST_F(PublishBuildTest, TheSearchTablesReadCannedHits) {
  std::string comment;
  ASSERT_TRUE(mKnife.publishBuild(mPool, qzpgtest::Params(), qztest::Es(), mBuild, mProject, comment));
  const std::string hits = qzpgtest::Unique("hits");
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(hits));
  ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(hits)));
  qzpgtest::RawQuery(R"SQL(CREATE SCHEMA "Metadata";
CREATE TABLE "Metadata".elasticsearch (docname text, doccontent bytea, score real, doctype text, highlights bytea,
  param text[]);
INSERT INTO "Metadata".elasticsearch VALUES ('p1', '\x7b7d', 2.5, 'part', NULL, '{q}'), ('p2', NULL, 1, 'part', NULL, NULL);
)SQL",
                     hits);
  EXPECT_EQ(sql(qzpgtest::CannedSearchHitsSql(hits)), "");
  EXPECT_EQ(sql("SELECT string_agg(docname || ':' || score, ' ' ORDER BY docname) FROM \"Metadata\".elasticsearch"),
            "p1:2.5 p2:1");
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(hits));
}

// A stored configuration cut at every byte: only the whole content inflates,
// and every cut is refused without reading past it.
TEST(ConfContentTest, EveryTruncationOfAStoredConfFailsCleanly) {
  const std::string json = Conf("cut") + std::string(300, ' ');
  std::vector<char> content;
  ASSERT_TRUE(kv::proxy::impl::EncodeDocStoreContent(json.data(), json.size(), content));
  for (std::size_t cut = 1; cut < content.size(); ++cut) {
    const std::vector<char> head(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(cut));
    std::string text = "left";
    EXPECT_FALSE(kv::proxy::impl::DecodeDocStoreContent(head.data(), head.size(), text)) << cut;
    EXPECT_TRUE(text.empty()) << cut;
  }
  std::string text;
  ASSERT_TRUE(kv::proxy::impl::DecodeDocStoreContent(content.data(), content.size(), text));
  kv::conf::ConfInformation definition;
  ASSERT_TRUE(definition.fromJson(text));
  EXPECT_EQ(definition.id, "cut");
}

// Builds without a project id: their update fails at once, after reading
// "BuildProperties", which a test can lock to hold an update current.
class ConfCacheUpdaterThreadTest : public ::testing::Test {
protected:
  void TearDown() override {
    mPool.closeAndClearAllConnections();
    for (const std::string& name : mMade) qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(name));
  }

  std::string makeBuild(const std::string& prefix) {
    const std::string name = qzpgtest::Unique(prefix);
    mMade.push_back(name);
    EXPECT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(name)));
    qzpgtest::RawQuery("CREATE SCHEMA \"ZeRirAro\"; CREATE TABLE \"ZeRirAro\".\"BuildProperties\" (id int4, "
                       "jsondata json); INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES (1, '{}')",
                       name);
    return name;
  }
  // An open transaction holding "BuildProperties" of `build`.
  std::unique_ptr<qz::pg::qzPostgreConnection> lock(const std::string& build) {
    auto connection = qzpgtest::Open(build);
    qz::pg::qzPostgreSynchronousGenericQuery hold(*connection);
    EXPECT_TRUE(hold.execSynchronous("BEGIN; LOCK TABLE \"ZeRirAro\".\"BuildProperties\" IN ACCESS EXCLUSIVE MODE"));
    return connection;
  }
  static void release(qz::pg::qzPostgreConnection& connection) {
    qz::pg::qzPostgreSynchronousGenericQuery commit(connection);
    EXPECT_TRUE(commit.execSynchronous("COMMIT"));
  }
  static bool waitUntilBlocked(const std::string& build) {
    return qzpgtest::WaitFor(
        [&] {
          return qzpgtest::RawQuery("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + build +
                                    "' AND wait_event_type = 'Lock'") == "1";
        },
        30000);
  }
  static std::string failed(const std::string& build, const char* why) {
    return "Fail to update conf of build '" + build + "', " + why;
  }
  int updatesOf(const std::string& build) const {
    int lines = 0;
    for (const auto& line : mLog.lines()) lines += line.message.rfind(failed(build, ""), 0) == 0;
    return lines;
  }
  std::unique_ptr<kv::conf::ConfCacheUpdaterThread> start() {
    return std::make_unique<kv::conf::ConfCacheUpdaterThread>(qzpgtest::Params(), mPool, qztest::Es(), mHttpPool);
  }

  std::vector<std::string> mMade;
  qztest::LogCapture mLog;
  qz::pg::qzPostgreConnectionPool mPool{"ConfCacheUpdaterThreadTest"};
  qz::http::HttpConnectionPool mHttpPool;
};

// A build locked in its update is current; requests meanwhile queue exactly
// one more update per build, and a queued build can be taken back without
// waiting for the update that runs.
TEST_F(ConfCacheUpdaterThreadTest, RequestsCollapseWhilePendingAndQueueOnceMoreWhileCurrent) {
  const std::string a = makeBuild("a_cct"), b = qzpgtest::Unique("b_cct"), c = qzpgtest::Unique("c_cct"),
                    z = qzpgtest::Unique("z_cct");
  {
    auto held = lock(a);
    auto thread = start();
    thread->removeRequest("never asked");
    thread->requestConfUpdate(a);
    ASSERT_TRUE(waitUntilBlocked(a));
    thread->requestConfUpdate(b);
    thread->requestConfUpdate(b);
    thread->requestConfUpdate(a);
    // Queued behind the locked update: taken back at once.
    thread->requestConfUpdate(c);
    thread->removeRequest(c);
    release(*held);
    ASSERT_TRUE(qzpgtest::WaitFor([&] { return updatesOf(a) == 2; }, 30000));
    // The last in byte order comes after everything queued before it.
    thread->requestConfUpdate(z);
    ASSERT_TRUE(qzpgtest::WaitFor([&] { return updatesOf(z) == 1; }, 30000));
  }
  EXPECT_EQ(mLog.count(failed(a, "fail to retrieve project id")), 2);
  EXPECT_EQ(updatesOf(b), 1);
  EXPECT_EQ(updatesOf(c), 0);
}

// Taking back the build being updated, and destroying the thread, both wait
// for the update that runs; neither abandons it to a thread still touching
// the pools.
TEST_F(ConfCacheUpdaterThreadTest, RemovingTheCurrentBuildAndDestroyingWaitForTheRunningUpdate) {
  const std::string a = makeBuild("a_ccb"), b = makeBuild("b_ccb");
  auto heldA = lock(a);
  auto heldB = lock(b);
  auto thread = start();
  thread->requestConfUpdate(a);
  ASSERT_TRUE(waitUntilBlocked(a));

  std::atomic<bool> removing{false};
  std::thread releaser([&] {
    while (!removing.load()) std::this_thread::yield();
    release(*heldA);
  });
  removing.store(true);
  thread->removeRequest(a);
  EXPECT_EQ(updatesOf(a), 1);
  releaser.join();

  thread->requestConfUpdate(b);
  ASSERT_TRUE(waitUntilBlocked(b));
  std::atomic<bool> destroying{false};
  releaser = std::thread([&] {
    while (!destroying.load()) std::this_thread::yield();
    release(*heldB);
  });
  destroying.store(true);
  thread.reset();
  EXPECT_EQ(updatesOf(b), 1);
  releaser.join();
}

// Construction and destruction back to back, with and without a request in
// between: the thread ends whether or not it reached its wait.
TEST_F(ConfCacheUpdaterThreadTest, StartAndStopAtOnce) {
  for (int round = 0; round < 20; ++round) {
    auto thread = start();
    if (round % 2) thread->requestConfUpdate("no_such_build");
  }
}

} // namespace
