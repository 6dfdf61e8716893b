// The conflict solver against the CouchDB stand-in: conflicts are made with
// new_edits=false and listed by a view that emits [winner, losers...].

#include "CouchTestSupport.h"

#include <HttpKit/CouchConflictSolver.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzTimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using Solver = qz::couch::ConflictSolver;
using qz::qzVariant;

// Written by the solver's callback and read by the test while the solver may still be working,
// hence the atomics.
struct Status {
  std::atomic<int> calls{0};
  std::atomic<bool> completed{false};
  std::atomic<std::uint64_t> processed{0};
};

// The call counter is raised last: once WaitFor sees it above zero, the two results stored before
// it are in place.
void OnStatus(bool completed, std::uint64_t processed, const Solver::ResolveConflictRequest& r) {
  auto* status = static_cast<Status*>(r.userData);
  status->completed = completed;
  status->processed = processed;
  ++status->calls;
}

// Polls for the first status call and gives up after 20 s with false, so that a solver that does
// not answer fails the test instead of hanging it.
bool WaitFor(const Status& status) {
  qz::qzTimer timer(true);
  while (status.calls == 0) {
    if (timer.isElapsedMs(20000)) return false;
    qz::qzThread::msleep(20);
  }
  return true;
}

// Adds up n over the revisions and notes how many there were. For a document of ConflictedDb that
// is 1 + 10 = 11 from 2 revisions, which tells a merge from a mere choice of the winner.
bool Merge(const std::list<qzVariant::qzVariantMapImpl>& revisions,
           qzVariant::qzVariantMapImpl& merged, const Solver::ResolveConflictRequest&) {
  std::int64_t sum = 0;
  for (const auto& revision : revisions) sum += revision.getValue("n", 0).toInteger();
  merged["n"] = sum;
  merged["revisions"] = static_cast<std::int64_t>(revisions.size());
  return true;
}

/// `count` documents, each with a conflicting second branch.
std::string ConflictedDb(const std::string& suffix, int count) {
  const std::string db = qztest::FreshDb(suffix);
  qzVariant::qzVariantListImpl docs;
  // One post per branch, both with the same document ids.
  for (int branch = 0; branch < 2; ++branch) {
    docs = {};
    for (int i = 0; i < count; ++i) {
      qzVariant::qzVariantMapImpl doc;
      // Starting at 1000 keeps the ids equally long, so their text order is also their number
      // order.
      doc["_id"] = "doc" + std::to_string(1000 + i);
      // Both revisions are of the first generation, and CouchDB then lets the higher one win:
      // 1-bbbb, the branch with n = 10.
      doc["_rev"] = branch == 0 ? "1-aaaa" : "1-bbbb";
      doc["n"] = branch == 0 ? 1 : 10;
      docs.push_back(doc);
    }
    // With new_edits off the server stores the given revisions as they are. Otherwise the second
    // post would be refused as an update conflict and no branch would arise.
    qztest::BulkDocs(db, docs, false);
  }
  qzVariant::qzVariantMapImpl view;
  view["map"] = "function(doc) { if (doc._conflicts) emit(doc._id, [doc._rev].concat(doc._conflicts)); }";
  qzVariant::qzVariantMapImpl views, design;
  views["conflicts"] = view;
  design["_id"] = "_design/c";
  design["views"] = views;
  qzVariant::qzVariantListImpl designs;
  designs.push_back(design);
  qztest::BulkDocs(db, designs);
  return db;
}

// The request carries the address of `status`, which must therefore outlive the solver's work on
// it.
Solver::ResolveConflictRequest Request(const std::string& db, Status& status) {
  Solver::ResolveConflictRequest request;
  request.couchUrl = qztest::CouchServer();
  request.dbName = db;
  request.viewPath = {"_design", "c", "_view", "conflicts"};
  request.statusCallback = &OnStatus;
  request.userData = &status;
  return request;
}

// Counts the rows of the very view the solver reads, so 0 means there is nothing left for it to
// resolve. The path is put together name by name, because the builders escape a slash inside a
// name.
std::size_t ConflictRows(const std::string& db) {
  return qztest::GetJson(qztest::CouchServer().toDocumentUrl(db, "_design", {}).toUrl(
                             "c", "_view", "conflicts", {}))
      .getValue("rows", qzVariant())
      .toList()
      .size();
}

TEST(CouchConflictSolver, ResolvesEveryConflictKeepingTheWinner) {
  const std::string db = ConflictedDb("conflicts", 100);
  ASSERT_EQ(ConflictRows(db), 100u);
  // Declared outside the solver's block, so the solver is gone before the status it reports to.
  Status status;
  {
    // A page of 1000 takes in the 100 rows at once, while batches of 16 split the writing.
    Solver solver(3, 1000, 16);
    solver.requestResolveConflicts(Request(db, status));
    ASSERT_TRUE(WaitFor(status));
  }
  EXPECT_TRUE(status.completed);
  EXPECT_EQ(status.processed, 100u);
  EXPECT_EQ(ConflictRows(db), 0u);
  const auto doc = qztest::GetJson(qztest::CouchServer().toDocumentUrl(db, "doc1000", {}));
  // A second-generation revision shows that the winner was written again on top of its first one.
  EXPECT_EQ(doc.getValue("_rev", "").toString().rfind("2-", 0), 0u);
  EXPECT_EQ(doc.getValue("n", 0).toInteger(), 10) << "the winner's content, unmerged";
}

TEST(CouchConflictSolver, AMergeCallbackWritesItsResult) {
  const std::string db = ConflictedDb("merge", 5);
  Status status;
  auto request = Request(db, status);
  request.mergeCallback = &Merge;
  {
    // Five conflicts at two per page need three pages, the last one with a single row.
    Solver solver(0, 2, 2); // one worker; pages and batches smaller than the work
    solver.requestResolveConflicts(request);
    ASSERT_TRUE(WaitFor(status));
  }
  EXPECT_TRUE(status.completed);
  EXPECT_EQ(ConflictRows(db), 0u);
  const auto doc = qztest::GetJson(qztest::CouchServer().toDocumentUrl(db, "doc1003", {}));
  // 1 from the losing branch and 10 from the winner.
  EXPECT_EQ(doc.getValue("n", 0).toInteger(), 11);
  EXPECT_EQ(doc.getValue("revisions", 0).toInteger(), 2);
}

TEST(CouchConflictSolver, CancellingTheCurrentRequestReportsFalse) {
  const std::string key = qztest::TestTag();
  // A view that trickles for 5 s: a cancel flag is seen at the next block.
  std::string trickle = R"("{\"rows\":[")";
  // 25 blanks at 200 ms each make the 5 s, and the JSON stays unfinished throughout.
  for (int i = 0; i < 25; ++i) trickle += R"(, " ")";
  qztest::Canned(key, R"({"slow/v": {"delay_ms": 200, "chunks": [)" + trickle + "]}}");
  Status status, queued;
  // With a single worker the second request has to wait behind the slow one, which the check on
  // `queued` depends on.
  Solver solver(1, 10, 10);
  Solver::ResolveConflictRequest request;
  request.couchUrl = qztest::CannedServer(key);
  request.dbName = "slow";
  request.viewPath = {"v"};
  request.statusCallback = &OnStatus;
  request.userData = &status;
  solver.requestResolveConflicts(request);
  request.dbName = "zqueued";
  request.userData = &queued;
  solver.requestResolveConflicts(request);
  qz::qzThread::msleep(300); // "slow" is being read
  solver.cancelRequest("zqueued", false);
  qz::qzTimer timer(true);
  // Here the call waits for the request to end: the status is checked right after it without
  // polling. About 4.7 s of the reply are still to come, so returning in under 4 s means the read
  // was cut short.
  solver.cancelRequest("slow", true);
  EXPECT_LT(timer.getElapsedMs(), 4000) << "the view read is cancelled";
  EXPECT_EQ(status.calls, 1);
  EXPECT_FALSE(status.completed);
  // Time for a wrong status call of the queued request to arrive before its count is checked.
  qz::qzThread::msleep(100);
  EXPECT_EQ(queued.calls, 0) << "a queued request leaves without a status call";
}

TEST(CouchConflictSolver, AMalformedViewFailsTheRequest) {
  const std::string key = qztest::TestTag();
  // The row names a single revision, a winner without any loser. The request must then report
  // completed as false.
  qztest::Canned(key, R"({"db/v": {"chunks": ["{\"rows\":[{\"id\":\"a\",\"value\":[\"1-a\"]}]}"]}})");
  Status status;
  Solver solver(1, 10, 10);
  Solver::ResolveConflictRequest request;
  request.couchUrl = qztest::CannedServer(key);
  request.dbName = "db";
  request.viewPath = {"v"};
  request.statusCallback = &OnStatus;
  request.userData = &status;
  solver.requestResolveConflicts(request);
  ASSERT_TRUE(WaitFor(status));
  EXPECT_FALSE(status.completed);
}

} // namespace

namespace {

// A view row may list the winner among the losers (a view of the caller's,
// or a stale one): the winner is written, never deleted.
TEST(CouchConflictSolver, AWinnerListedAsALoserIsKept) {
  const std::string db = qztest::FreshDb("winner");
  qzVariant::qzVariantListImpl docs;
  qzVariant::qzVariantMapImpl a;
  // Without a revision of its own the document gets a first-generation one from the server, which
  // the view's map function looks for.
  a["_id"] = "a";
  docs.push_back(a);
  qzVariant::qzVariantMapImpl view;
  // Emits the same revision as winner and as loser. Deleting the listed losers without a
  // comparison would remove the document itself.
  view["map"] = "function(doc) { if (doc._rev.indexOf('1-') === 0) "
                "emit(doc._id, [doc._rev, doc._rev]); }";
  qzVariant::qzVariantMapImpl views, design;
  views["conflicts"] = view;
  design["_id"] = "_design/c";
  design["views"] = views;
  docs.push_back(design);
  qztest::BulkDocs(db, docs);
  ASSERT_EQ(ConflictRows(db), 1u);
  Status status;
  {
    Solver solver(1, 10, 10);
    solver.requestResolveConflicts(Request(db, status));
    ASSERT_TRUE(WaitFor(status));
  }
  // A deleted document would answer with an error status, so this read already fails if the winner
  // was removed.
  const auto doc = qztest::GetJson(qztest::CouchServer().toDocumentUrl(db, "a", {}));
  EXPECT_EQ(doc.getValue("_id", "").toString(), "a");
  EXPECT_FALSE(doc.getValue("_deleted", false).toBool());
}

} // namespace
