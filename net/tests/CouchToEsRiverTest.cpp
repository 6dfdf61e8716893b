// The river end to end: CouchDB changes on the CouchDB stand-in reach
// indexes on the search-server stand-in (tools/es_standin.py), through
// failures, restarts, cut batches and a paused feed.

#include "CouchTestSupport.h"
#include "FormatQuantity.h"
#include "QzLogCapture.h"

#include <HttpKit/CouchToEsRiver.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzThread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using qz::qzVariant;
using tMap = qzVariant::qzVariantMapImpl;
using tList = qzVariant::qzVariantListImpl;
using River = qz::couch::CouchToEsRiverManager;

TEST(FormatQuantity, PrefixesDigitsAndRounding) {
  struct Case {
    double value;
    bool binary, large, small;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, false, true, true, "0"},
      {1, false, true, true, "1"},
      {12.345, false, true, true, "12.3"},
      {999.4, false, true, true, "999"},
      {1234, false, true, true, "1.2k"},
      {12345, false, true, true, "12.3k"},
      {123456, false, true, true, "123k"},
      {2.5e6, false, true, true, "2.5M"},
      {3e15, false, true, true, "3P"},
      {0.0015, false, true, true, "1.5m"},
      {2.5e-6, false, true, true, "2.5\xC2\xB5"},
      {1e-18, false, true, true, "0"},
      {0.5, false, true, false, "0.5"},
      {-1500, false, true, true, "-1.5k"},
      {1024, true, true, false, "1k"},
      {1536, true, true, false, "1.5k"},
      {100.0 * 1048576, true, true, false, "100M"},
      {1023, true, true, false, "1023"},
      {123456789, false, false, false, "123456789"},
      {1.25, false, true, true, "1.3"},
      {2.0, false, true, true, "2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qz::http::impl::formatQuantity(c.value, 3, 1, c.binary, c.large, c.small), c.text)
        << c.value;
}

// -- River runs ----------------------------------------------------------------

using qztest::Es;

std::string Name(const std::string& suffix) {
  std::string name = "river" + std::to_string(getpid()) + "_" + suffix;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

#if defined(__SANITIZE_THREAD__)
// The river runs several times slower under ThreadSanitizer.
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif

bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * kSlowdown);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    qz::qzThread::msleep(50);
  }
  return true;
}

River::IndexDefinition Definition(const std::string& db, const std::string& index) {
  River::IndexDefinition definition;
  definition.mSourceDbName = db;
  definition.mIndexName = index;
  qz::json::ParseJsonMap(R"({"dynamic":false,"properties":{"kind":{"type":"keyword"}}})",
                         definition.mMapping);
  return definition;
}

River::Parameters RiverParameters() {
  River::Parameters parameters;
  parameters.mCouchParameters = qztest::CouchServer();
  parameters.mESParameters = Es();
  parameters.mWorkerCount = 3;
  return parameters;
}

/// Documents {"_id": prefix + i, "kind": kind, "n": i} for i in [from, to).
void AddDocs(const std::string& db, int from, int to, const std::string& prefix = "d",
             const std::string& kind = "plain") {
  for (int start = from; start < to; start += 1000) {
    tList docs;
    for (int i = start; i < std::min(to, start + 1000); ++i) {
      tMap doc;
      doc["_id"] = prefix + std::to_string(i);
      doc["kind"] = kind;
      doc["n"] = std::int64_t(i);
      docs.push_back(doc);
    }
    qztest::BulkDocs(db, docs);
  }
}

std::int64_t Count(const std::string& index) {
  tMap answer;
  qz::http::HttpConnection connection;
  const std::string body = R"({"size":0,"query":{"match_all":{}}})";
  if (!qz::http::HttpGetJsonMap(connection, Es().toUrl(index, "_search", {}), answer, nullptr,
                                nullptr, nullptr, nullptr, &body))
    return -1;
  return answer.getValuePath("hits/total", -1, '/').toInteger();
}

tMap Source(const std::string& index, const std::string& id, long* status = nullptr) {
  tMap answer;
  qz::http::HttpConnection connection;
  qz::http::HttpHelpers::HttpResult result;
  qz::http::HttpGetJsonMap(connection, Es().toUrl(index, "_doc", id, {}), answer, &result);
  if (status != nullptr) *status = result.mHttpCode;
  const qzVariant source = answer.getValue("_source", qzVariant());
  return source.getType() == qzVariant::MAP ? source.getMap() : tMap();
}

tMap Meta(const std::string& index) {
  tMap answer;
  qz::http::HttpConnection connection;
  qz::http::HttpGetJsonMap(connection, Es().toUrl(index, "_mapping", {}), answer);
  const qzVariant meta =
      answer.getValuePath((index + "/mappings/_doc/_meta").c_str(), qzVariant(), '/');
  return meta.getType() == qzVariant::MAP ? meta.getMap() : tMap();
}

std::int64_t UpdateSeq(const std::string& db) {
  return qztest::GetJson(qztest::CouchServer().toDatabaseUrl(db, {}))
      .getValue("update_seq", -1)
      .toInteger();
}

std::int64_t Checkpoint(const std::string& index) {
  return Meta(index).getValue("lastrefreshseq", -1).toInteger();
}

void DropIndexes(const std::vector<std::string>& indexes) {
  qz::http::HttpConnection connection;
  for (const auto& index : indexes) River::DeleteIndex(index, connection, Es(), 2000);
}

int Matching(const qztest::LogCapture& capture, const std::string& part) {
  int n = 0;
  for (const auto& line : capture.lines())
    if (line.message.find(part) != std::string::npos) ++n;
  return n;
}

// The second index refuses the "secret" documents.
bool NoSecrets(tMap& document, std::string& index) {
  const bool second = index.size() > 2 && index.compare(index.size() - 2, 2, "_b") == 0;
  return !second ||
         document.getValue("kind", std::string()).toString() != "secret";
}

TEST(CouchToEsRiver, IndexesTenThousandDocumentsIntoTwoIndexesAndFollowsChanges) {
#if defined(__SANITIZE_THREAD__)
  // A scale case: under ThreadSanitizer the river indexes some 30 documents
  // a second, minutes for these 10,000. Its threads meet the same races in
  // the smaller cases of this file, which do run there.
  GTEST_SKIP() << "ten thousand documents take minutes under ThreadSanitizer";
#endif
  const std::string db = qztest::FreshDb("river_big");
  const std::string a = Name("big_a"), b = Name("big_b");
  DropIndexes({a, b});
  AddDocs(db, 0, 10000);
  AddDocs(db, 0, 5, "s", "secret");
  tMap special;
  special["_id"] = "special";
  special["kind"] = "plain";
  special["contents"] = "a large blob";
  tList resources;
  resources.push_back(qzVariant("r1"));
  special["resources"] = resources;
  tMap nested;
  nested["_id"] = "inner";
  special["inner"] = nested;
  tMap design;
  design["_id"] = "_design/view";
  design["kind"] = "plain";
  qztest::BulkDocs(db, qztest::Docs({special, design}));

  // The CouchDB stand-in tells the revision as CouchDB does.
  qz::http::HttpConnection connection;
  std::map<std::string, std::string> headers;
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  result.mHeaders = &headers;
  result.mBody = &body;
  ASSERT_TRUE(qz::http::HttpHelpers::HttpGet(
      connection, qztest::CouchServer().toDocumentUrl(db, "d1", {}), &result));
  tMap d1;
  ASSERT_TRUE(qz::json::ParseJsonMap(body, d1));
  EXPECT_EQ(headers["etag"], "\"" + d1["_rev"].toString() + "\"");

  River::Parameters parameters = RiverParameters();
  parameters.mDocumentFilter = &NoSecrets;
  River river(parameters);
  river.addIndex(Definition(db, a));
  river.addIndex(Definition(db, b));
  const std::int64_t total = 10000 + 5 + 1;
  // Ten thousand documents go through two servers of the test harness; on a
  // machine shared with other builds that can take minutes, not seconds.
  ASSERT_TRUE(WaitFor([&] { return Count(a) == total && Count(b) == total - 5; }, 240))
      << Count(a) << " " << Count(b);
  EXPECT_TRUE(WaitFor([&] { return Checkpoint(a) == UpdateSeq(db) && Checkpoint(b) == UpdateSeq(db); }))
      << Checkpoint(a) << " " << UpdateSeq(db);

  for (const std::string& index : {a, b}) {
    const tMap stored = Source(index, "special");
    EXPECT_EQ(stored.getValue("-id", "").toString(), "special") << index;
    EXPECT_FALSE(stored.contains("_id"));
    EXPECT_FALSE(stored.contains("contents"));
    EXPECT_FALSE(stored.contains("resources"));
    // Only the document's own member is renamed, also in the second index.
    EXPECT_EQ(stored.getValuePath("inner/_id", "", '/').toString(), "inner") << index;
    long status = 0;
    Source(index, "_design/view", &status);
    EXPECT_EQ(status, 404) << index;
  }
  std::uint64_t lastSeq = 0;
  EXPECT_TRUE(river.getIndexInfo(a, nullptr, &lastSeq, nullptr));
  EXPECT_EQ(static_cast<std::int64_t>(lastSeq), UpdateSeq(db));

  // Deletions reach both indexes, also the one whose filter refused the
  // document; a changed document is written again.
  tList changes;
  for (const std::string id : {"d3", "d4", "s1"}) {
    tMap doc = qztest::GetJson(qztest::CouchServer().toDocumentUrl(db, id, {}));
    doc["_deleted"] = true;
    changes.push_back(doc);
  }
  tMap d5 = qztest::GetJson(qztest::CouchServer().toDocumentUrl(db, "d5", {}));
  d5["kind"] = "changed";
  changes.push_back(d5);
  qztest::BulkDocs(db, changes);
  ASSERT_TRUE(WaitFor([&] { return Count(a) == total - 3 && Count(b) == total - 5 - 2; }))
      << Count(a) << " " << Count(b);
  EXPECT_TRUE(WaitFor([&] { return Source(b, "d5").getValue("kind", "").toString() == "changed"; }));

  // An older job never moves the checkpoint back.
  const std::int64_t ahead = UpdateSeq(db) + 1000;
  tMap meta = Meta(a);
  meta["lastrefreshseq"] = ahead;
  tMap update;
  update["_meta"] = meta;
  ASSERT_TRUE(qz::http::HttpPutJsonMap(connection, Es().toUrl(a, "_mapping", "_doc", {}), update,
                                       200));
  AddDocs(db, 20000, 20001);
  ASSERT_TRUE(WaitFor([&] { return Checkpoint(b) == UpdateSeq(db); }));
  EXPECT_EQ(Checkpoint(a), ahead);
  EXPECT_EQ(Count(a), total - 3 + 1);

  EXPECT_TRUE(river.removeIndex(a, true));
  EXPECT_FALSE(river.getIndexInfo(a, nullptr, nullptr, nullptr));
  EXPECT_TRUE(river.getIndexInfo(b, nullptr, nullptr, nullptr));
  EXPECT_EQ(Count(a), -1) << "dropped";
  DropIndexes({b});
}

// A database restarts from the checkpoint its index stores; an index that
// is gone or was recreated behind the river is rebuilt from 0.
TEST(CouchToEsRiver, FailuresRestartTheDatabase) {
  struct Case {
    const char* name;
    std::function<void(const std::string& index)> breakIt;
    int added;
    const char* line;
    bool fromZero;
  };
  const auto inject = [](const std::string& index) {
    qz::http::HttpConnection connection;
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPost(
        connection, Es().toUrl("_standin", "fail", index, "bulk", {{"count", "1"}}), "", 200));
  };
  const auto drop = [](const std::string& index) { DropIndexes({index}); };
  const auto recreate = [](const std::string& index) {
    DropIndexes({index});
    qz::http::HttpConnection connection;
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(connection, Es().toUrl(index, {}), "{}", 200));
  };
  const std::vector<Case> cases = {
      {"bulk", inject, 50, "Fail to index documents ", false},
      {"lost", drop, 1, "Fail to index documents ", true},
      {"recreated", recreate, 0, "creationdescriptor missmatch", true},
      {"missing", drop, 0, " is missing !", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = qztest::FreshDb(std::string("river_") + c.name);
    const std::string index = Name(c.name);
    DropIndexes({index});
    AddDocs(db, 0, 100);
    qztest::LogCapture capture;
    River river(RiverParameters());
    // Rest 200 ms after a restart; check the indexes only when a case needs it.
    river.setDelays(200, c.added == 0 ? 300 : 600000);
    river.addIndex(Definition(db, index));
    ASSERT_TRUE(WaitFor([&] { return Count(index) == 100 && Checkpoint(index) == UpdateSeq(db); }));
    const std::int64_t checkpoint = Checkpoint(index);

    c.breakIt(index);
    AddDocs(db, 100, 100 + c.added);
    ASSERT_TRUE(WaitFor([&] {
      return Count(index) == 100 + c.added && Checkpoint(index) == UpdateSeq(db);
    }));
    EXPECT_GE(Matching(capture, c.line), 1);
    EXPECT_EQ(Matching(capture, " => Start listening changefeed from 0"), c.fromZero ? 2 : 1);
    if (!c.fromZero) {
      EXPECT_EQ(Matching(capture, " => Start listening changefeed from " +
                                      std::to_string(checkpoint)),
                1);
    }
    river.removeIndex(index, true);
  }
}

TEST(CouchToEsRiver, SmallBatchLimitHandsCutChangesBackInOrder) {
  const std::string db = qztest::FreshDb("river_cut");
  const std::string index = Name("cut");
  DropIndexes({index});
  AddDocs(db, 0, 30);
  tMap heavy;
  heavy["_id"] = "heavy";
  heavy["text"] = std::string(1200, 'x');
  qztest::BulkDocs(db, qztest::Docs({heavy}));
  AddDocs(db, 30, 60);
  qztest::LogCapture capture;
  River::Parameters parameters = RiverParameters();
  parameters.mWorkerCount = 1;
  parameters.mParallelFetches = 4;
  parameters.mMaxBatchBytes = 1000; // about ten documents
  River river(parameters);
  river.addIndex(Definition(db, index));
  ASSERT_TRUE(WaitFor([&] { return Count(index) == 60 && Checkpoint(index) == UpdateSeq(db); }));
  // Skipped, not indexed (it may be met again when a cut hands it back).
  EXPECT_GE(Matching(capture, "Fail to index document 'heavy' this document is too heavy 1.3kB in db " + db), 1);

  // Every job starts where the kept part of the previous one ended.
  std::vector<std::pair<long, long>> jobs;
  for (const auto& line : capture.lines()) {
    const std::size_t at = line.message.find(" => process ");
    long count = 0, from = 0, to = 0;
    if (line.message.find(db) == 0 && at != std::string::npos &&
        std::sscanf(line.message.c_str() + at, " => process %ld docs from seq %ld to %ld", &count,
                    &from, &to) == 3)
      jobs.emplace_back(from, to);
  }
  // Jobs start in sequence order; a job that was cut is followed by one
  // that starts inside it, with the changes handed back.
  ASSERT_GE(jobs.size(), 6u);
  int cut = 0;
  for (std::size_t i = 1; i < jobs.size(); ++i) {
    EXPECT_GT(jobs[i].first, jobs[i - 1].first) << i;
    if (jobs[i].first <= jobs[i - 1].second) ++cut;
  }
  EXPECT_GE(cut, 4);
  river.removeIndex(index, true);
}

std::atomic<bool> gGateOpen{true};
std::atomic<int> gGateWaiters{0};

bool Gate(tMap&, std::string&) {
  ++gGateWaiters;
  while (!gGateOpen) qz::qzThread::msleep(5);
  --gGateWaiters;
  return true;
}

std::atomic<int> gChangesSeen{0};

void CountChanges(qz::couch::ChangesListener::CallbackMsg message,
                  const qz::couch::ChangesListener::CallbackParam&, void*) {
  if (message == qz::couch::ChangesListener::CM_NewChange) ++gChangesSeen;
}

// Also: one worker at a time writes to a database, while another fetches
// its next batch.
TEST(CouchToEsRiver, FullQueuePausesTheFeedAndRemoveWaitsForTheWorker) {
  const std::string db = qztest::FreshDb("river_pause");
  const std::string index = Name("pause");
  DropIndexes({index});
  AddDocs(db, 0, 1);
  gGateOpen = false;
  gChangesSeen = 0;
  qztest::LogCapture capture;
  River::Parameters parameters = RiverParameters();
  parameters.mWorkerCount = 2;
  parameters.mMaxChangesPerJob = 25;
  parameters.mMaxQueuedChanges = 50;
  parameters.mDocumentFilter = &Gate;
  parameters.mChangeObserver = &CountChanges;
  River river(parameters);
  river.addIndex(Definition(db, index));
  ASSERT_TRUE(WaitFor([] { return gGateWaiters == 1; }));

  // Small batches, so that the feed cannot take every change in one read
  // before the full queue pauses it.
  for (int start = 1; start < 5000; start += 100) AddDocs(db, start, std::min(5000, start + 100));
  // The feed stops short of the end and stays there.
  int seen = -1;
  EXPECT_TRUE(WaitFor([&] {
    const int now = gChangesSeen;
    const bool still = now == seen;
    seen = now;
    qz::qzThread::msleep(300);
    return still;
  }, 20));
  EXPECT_LT(seen, 5000) << "the feed goes on while the queue is full";
  qz::qzThread::msleep(500);
  EXPECT_EQ(gChangesSeen, seen);
  EXPECT_TRUE(WaitFor([&] { return Matching(capture, " => run ") >= 2; }, 10))
      << "the second worker fetches while the first writes";
  qz::qzThread::msleep(200);
  EXPECT_EQ(gGateWaiters, 1) << "but it does not write";
  gGateOpen = true;
  ASSERT_TRUE(WaitFor([&] { return Count(index) == 5000 && Checkpoint(index) == UpdateSeq(db); }))
      << Count(index);
  EXPECT_GE(gChangesSeen, 5000);

  gGateOpen = false;
  AddDocs(db, 5000, 5001);
  ASSERT_TRUE(WaitFor([] { return gGateWaiters == 1; }));
  auto removed = std::async(std::launch::async, [&] { return river.removeIndex(index, false); });
  EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "a worker still holds the job";
  gGateOpen = true;
  ASSERT_EQ(removed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(removed.get());
  EXPECT_FALSE(river.getIndexInfo(index, nullptr, nullptr, nullptr));
  DropIndexes({index});
}

// A job taken before an earlier redefinition of the database still works
// on the removed index: the removal waits for it too.
TEST(CouchToEsRiver, RemoveWaitsForAJobOfAnOlderRegistration) {
  const std::string db = qztest::FreshDb("river_stale");
  const std::string a = Name("stale_a"), b = Name("stale_b");
  DropIndexes({a, b});
  AddDocs(db, 0, 1);
  gGateOpen = false;
  gGateWaiters = 0;
  River::Parameters parameters = RiverParameters();
  parameters.mWorkerCount = 1;
  parameters.mDocumentFilter = &Gate;
  River river(parameters);
  river.addIndex(Definition(db, a));
  ASSERT_TRUE(WaitFor([] { return gGateWaiters == 1; }));
  river.addIndex(Definition(db, b));
  auto removed = std::async(std::launch::async, [&] { return river.removeIndex(a, false); });
  EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the worker still writes the removed index";
  gGateOpen = true;
  ASSERT_EQ(removed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(removed.get());
  river.closeManager();
  DropIndexes({a, b});
}

std::atomic<bool> gFeedOpen{true};
std::atomic<int> gFeedHeld{0};

// Holds the manager thread, which delivers the changes, while the feed is shut.
void HoldFeed(qz::couch::ChangesListener::CallbackMsg message,
              const qz::couch::ChangesListener::CallbackParam&, void*) {
  if (message != qz::couch::ChangesListener::CM_NewChange) return;
  ++gFeedHeld;
  while (!gFeedOpen) qz::qzThread::msleep(5);
  --gFeedHeld;
}

/// A river whose worker waits in the filter while the gate is shut and whose
/// manager thread waits in the change observer while the feed is shut.
River::Parameters HeldParameters(int workers) {
  gGateOpen = false;
  gGateWaiters = 0;
  gFeedOpen = true;
  gFeedHeld = 0;
  River::Parameters parameters = RiverParameters();
  parameters.mWorkerCount = workers;
  parameters.mDocumentFilter = &Gate;
  parameters.mChangeObserver = &HoldFeed;
  return parameters;
}

/// With a worker in the filter: holds the manager thread on the change of
/// document `doc`, then lets the worker go on to a failing bulk request.
void FailHeldJob(const qztest::LogCapture& capture, const std::string& db, int doc,
                 const std::string& index) {
  gFeedOpen = false;
  AddDocs(db, doc, doc + 1);
  ASSERT_TRUE(WaitFor([] { return gFeedHeld == 1; }));
  qz::http::HttpConnection connection;
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPost(
      connection, Es().toUrl("_standin", "fail", index, "bulk", {{"count", "1"}}), "", 200));
  gGateOpen = true;
  ASSERT_TRUE(WaitFor([&] { return Matching(capture, "Fail to index documents ") == 1; }, 10));
}

// A job fails and an index is added before the manager thread sees the
// failure: the database still restarts from its checkpoint and the new
// index is prepared, whatever generation the registration reaches.
TEST(CouchToEsRiver, IndexAddedRightAfterAFailedJobIsPrepared) {
  const std::string db = qztest::FreshDb("river_reuse");
  const std::string a = Name("reuse_a"), b = Name("reuse_b");
  DropIndexes({a, b});
  AddDocs(db, 0, 1);
  qztest::LogCapture capture;
  River river(HeldParameters(1));
  river.setDelays(200, 600000);
  river.addIndex(Definition(db, a));
  ASSERT_TRUE(WaitFor([] { return gGateWaiters == 1; }));
  FailHeldJob(capture, db, 1, a);
  if (HasFatalFailure()) return;
  river.addIndex(Definition(db, b));
  gFeedOpen = true;
  EXPECT_TRUE(WaitFor([&] {
    return Count(a) == 2 && Count(b) == 2 && Checkpoint(a) == UpdateSeq(db) &&
           Checkpoint(b) == UpdateSeq(db);
  }, 20)) << Count(a) << " " << Count(b);
  EXPECT_EQ(Matching(capture, "Fail to index documents "), 1)
      << "a job wrote to an index that was not prepared";
  river.closeManager();
  DropIndexes({a, b});
}

// A job fails while changes after it are still queued: no worker takes
// them before the manager thread restarts the database, or a later job
// would move the checkpoint past the changes of the failed one.
TEST(CouchToEsRiver, NoJobIsTakenFromADatabaseAwaitingItsRestart) {
  const std::string db = qztest::FreshDb("river_await");
  const std::string index = Name("await");
  DropIndexes({index});
  AddDocs(db, 0, 1);
  qztest::LogCapture capture;
  River::Parameters parameters = HeldParameters(2);
  parameters.mMaxChangesPerJob = 1;
  River river(parameters);
  river.setDelays(200, 600000);
  river.addIndex(Definition(db, index));
  ASSERT_TRUE(WaitFor([] { return gGateWaiters == 1; }));
  // The second worker fetches the next change; the one after stays queued.
  AddDocs(db, 1, 3);
  ASSERT_TRUE(WaitFor([&] { return Matching(capture, " => run 1 GET") == 2; }, 10));
  qz::qzThread::msleep(400);
  FailHeldJob(capture, db, 3, index);
  if (HasFatalFailure()) return;
  qz::qzThread::msleep(500);
  gFeedOpen = true;
  EXPECT_TRUE(WaitFor([&] { return Count(index) == 4 && Checkpoint(index) == UpdateSeq(db); }, 20))
      << Count(index) << " " << Checkpoint(index);
  river.closeManager();
  DropIndexes({index});
}

TEST(CouchToEsRiver, FailedPreparationIsRetriedAtOnceThenAfterTheRest) {
  const std::string db = qztest::FreshDb("river_prep");
  qztest::LogCapture capture;
  River river(RiverParameters());
  river.setDelays(1000, 600000);
  // The stand-in refuses every request on a name that begins with '_'.
  river.addIndex(Definition(db, "_refused"));
  const auto failures = [&] { return Matching(capture, "Fail to create/update index " + db); };
  std::vector<std::chrono::steady_clock::time_point> at;
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(WaitFor([&] { return failures() >= n; }, 10)) << n;
    at.push_back(std::chrono::steady_clock::now());
  }
  EXPECT_LT(at[1] - at[0], std::chrono::milliseconds(800)) << "the first retry is immediate";
  EXPECT_GE(at[2] - at[1], std::chrono::milliseconds(900)) << "later ones wait for the rest";
}

TEST(CouchToEsRiver, RegistryOperations) {
  const std::string db = qztest::FreshDb("river_reg");
  const std::string index = Name("reg");
  const std::string other = Name("reg_other");
  DropIndexes({index, other});
  AddDocs(db, 0, 20);
  qztest::LogCapture capture;
  River river(RiverParameters());
  EXPECT_TRUE(river.removeIndex("never_registered", false));
  EXPECT_FALSE(river.getIndexInfo(index, nullptr, nullptr, nullptr));

  River::IndexDefinition definition = Definition(db, index);
  definition.mMappingRevision = "r1";
  river.addIndex(definition);
  ASSERT_TRUE(WaitFor([&] { return Count(index) == 20 && Checkpoint(index) == UpdateSeq(db); }));
  std::string revision, descriptor;
  std::uint64_t seq = 0;
  ASSERT_TRUE(river.getIndexInfo(index, &revision, &seq, &descriptor));
  EXPECT_EQ(revision, "r1");
  EXPECT_EQ(static_cast<std::int64_t>(seq), UpdateSeq(db));
  EXPECT_FALSE(descriptor.empty());

  // A second registration replaces the definition and prepares again; the
  // index is kept, so the feed resumes from its checkpoint.
  definition.mMappingRevision = "r2";
  river.addIndex(definition);
  ASSERT_TRUE(river.getIndexInfo(index, &revision, &seq, nullptr));
  EXPECT_EQ(revision, "r2");
  EXPECT_TRUE(WaitFor([&] {
    return Matching(capture, " => Start listening changefeed from " +
                                 std::to_string(UpdateSeq(db))) == 1;
  }));

  // An unregistered index is still dropped on request.
  qz::http::HttpConnection connection;
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(connection, Es().toUrl(other, {}), "{}", 200));
  EXPECT_TRUE(river.removeIndex(other, true));
  EXPECT_EQ(Count(other), -1);

  river.closeManager();
  EXPECT_FALSE(river.getIndexInfo(index, nullptr, nullptr, nullptr));
  EXPECT_EQ(Count(index), 20) << "closing keeps the indexes";
  DropIndexes({index});
}

} // namespace
