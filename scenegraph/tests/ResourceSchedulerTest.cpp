/*
 * Checks how a resource loader orders, merges, dispatches, finalizes and deletes its requests,
 * from a single priority comparison up to a run with eight workers. The DrivenLoader tests never
 * call startThread; the test plays scheduler and worker itself: buildPass takes in what the client
 * was given, takeNext or takeBatch picks work, onRequestFinished hands it back and
 * finalizeRequests completes it. That order matters, because a request only becomes visible to a
 * step once the step before has filed it. The ThreadedLoader and stress tests run real threads and
 * wait on counters instead. A Journal shared by a test's requests counts what happened to them,
 * and both fixtures compare its created and destroyed counts once the loader is gone.
 */
#include "ResourceTestSupport.h"

#include <qzSceneGraph/qzRC_RequestListTemplate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>

namespace qztest {
namespace {

using Priority = Request::RequestPriority;
// All bits set make this the largest 64-bit id, so under "lower id first" it comes after every
// other id: 7 goes before kUnset.
constexpr std::uint64_t kUnset = ~std::uint64_t(0);
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

// Levels are compared before values, and the predefined priorities must fit into that same order:
// PP_LOWEST takes the smallest level and the smallest finite value, so it stays below PP_NULL.
TEST(RequestPriority, PredefinedValuesAndLevelFirstComparison) {
  EXPECT_EQ(Priority(Priority::PP_NULL), Priority());
  EXPECT_TRUE(Priority().isPriority(Priority::PP_NULL));
  // A number outside the predefined priorities must act as PP_NULL and not as some arbitrary rank.
  EXPECT_TRUE(Priority(static_cast<Priority::PredefinedPriorities>(7)).isPriority(Priority::PP_NULL));
  EXPECT_EQ(Priority(Priority::PP_LOWEST).mValue, -FLT_MAX);
  EXPECT_EQ(Priority(Priority::PP_LOWEST).mLevel, INT_MIN);
  EXPECT_LT(Priority(Priority::PP_LOWEST), Priority(Priority::PP_NULL));
  EXPECT_LT(Priority(Priority::PP_NULL), Priority(Priority::PP_HIGHEST));
  EXPECT_GT(Priority(5.0f, 1), Priority(100.0f, 0));
  // A NaN value on an equal level is unordered: equality, less-than and greater-or-equal are all
  // false, even against itself. Code that derives one comparison by negating another would break
  // these checks.
  const Priority nan(std::nanf(""), 0);
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan < Priority() || nan >= Priority());
  EXPECT_FALSE(nan.isPriority(Priority::PP_NULL));
}

TEST(RequestPriority, RequestOrderIsLevelThenValueThenIdWithUnsetIdsLast) {
  struct Case {
    std::int32_t levelA;
    float valueA;
    std::uint64_t idA;
    std::int32_t levelB;
    float valueB;
    std::uint64_t idB;
    bool aFirst;
  };
  // Each row changes one rung of the order and leaves the rungs above it equal, except where a
  // higher rung has to overrule a lower one. In the first row level 1 wins although its value, 5
  // against 100, and its id, 9 against 1, both speak against it.
  const Case cases[] = {
      {1, 5.0f, 9, 0, 100.0f, 1, true},   // level decides
      {0, 100.0f, 1, 1, 5.0f, 9, false},
      {-1, 0.0f, 1, 0, -5.0f, 9, false},  // signed levels
      {0, 2.0f, 9, 0, 1.0f, 1, true},     // then the value
      {0, 1.0f, 3, 0, 1.0f, 7, true},     // then the lower id
      {0, 1.0f, 7, 0, 1.0f, kUnset, true},
      {0, 1.0f, kUnset, 0, 1.0f, 3, false},
  };
  Journal journal;
  for (const Case& c : cases) {
    TestRequest a(journal, c.idA), b(journal, c.idB);
    a.setRequestPriority(Priority(c.valueA, c.levelA));
    b.setRequestPriority(Priority(c.valueB, c.levelB));
    EXPECT_EQ(a.isHigherPriorityThan(b), c.aFirst) << c.levelA << " " << c.valueA << " " << c.idA;
    // The reverse question must give the opposite answer. If both directions were true or both
    // false, a sort using this comparison would have no defined result for the pair.
    EXPECT_EQ(b.isHigherPriorityThan(a), !c.aFirst);
  }
  // With level, value and id all equal, exactly one of two distinct requests must still rank
  // higher, so the order has a further tie-break. The test leaves open which of the two wins, but
  // a request must never rank above itself.
  TestRequest same(journal, 4), twin(journal, 4);
  EXPECT_FALSE(same.isHigherPriorityThan(same));
  EXPECT_NE(same.isHigherPriorityThan(twin), twin.isHigherPriorityThan(same));
}

TEST(RequestList, SortedInsertionAndIndexFollowTheOrder) {
  Journal journal;
  // The vector owns the requests and the list only receives raw pointers. Being declared first,
  // the vector is destroyed last, so the three requests still listed at the end outlive the list.
  std::vector<std::unique_ptr<TestRequest>> requests;
  qz::qzRC_RequestListTemplate<qz::tRequestList, qz::qzMutex> list;
  // The priorities are left at their default, so the id alone decides the places. Id 2 comes twice
  // to show that equal ids are both kept, side by side, and share one index entry.
  for (std::uint64_t id : {5, 2, 9, 2, 7}) {
    requests.push_back(std::make_unique<TestRequest>(journal, id));
    list.insertSorted(requests.back().get());
  }
  std::vector<std::uint64_t> order;
  for (Request* r : list.getList()) order.push_back(r->getID());
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 2, 5, 7, 9}));
  ASSERT_NE(list.findById(2), nullptr);
  EXPECT_EQ(list.findById(2)->size(), 2u);
  // Elements 1 and 3 are the two requests with id 2. Removal goes by pointer and takes one of them
  // at a time; with the second one the index entry disappears, so findById returns null and not an
  // empty list. Removing the same request again reports false and leaves the count at 5 - 2 = 3.
  EXPECT_TRUE(list.remove(requests[1].get()));
  EXPECT_EQ(list.findById(2)->size(), 1u);
  EXPECT_TRUE(list.remove(requests[3].get()));
  EXPECT_EQ(list.findById(2), nullptr);
  EXPECT_FALSE(list.remove(requests[3].get()));
  EXPECT_EQ(list.count(), 3u);
}

TEST(RequestList, ATransferMovesTheRequestAndItsIndexEntryWhateverTheIdHasElsewhere) {
  Journal journal;
  TestRequest a1(journal, 1), a2(journal, 1), b(journal, 2), c(journal, 1);
  // The two lists differ in their mutex type and are therefore different classes, so the transfer
  // has to work across template instances.
  qz::qzRC_RequestListTemplate<qz::tRequestList, qz::qzMutex> from;
  qz::qzRC_RequestListTemplate<qz::tRequestList, qz::qzMutex2> to;
  from.pushBack(&a1);
  from.pushBack(&b);
  from.pushBack(&a2);
  to.pushBack(&c);
  // Id 1 has another request in each list; id 2 has none anywhere.
  auto next = from.transferBack(from.begin(), to);
  // transferBack returns the position after the moved request, which lets a caller move requests
  // while walking the list. The source was a1, b, a2, so the walk meets b and then a2.
  EXPECT_EQ(*next, &b);
  next = from.transferBack(next, to);
  EXPECT_EQ(*next, &a2);
  EXPECT_EQ(from.count(), 1u);
  EXPECT_EQ(to.count(), 3u);
  ASSERT_NE(from.findById(1), nullptr);
  // Now the source holds a2 and the target holds c, a1, b. Id 1 must stay indexed on both sides,
  // while id 2 has left the source's index completely.
  EXPECT_EQ(from.findById(1)->size(), 1u);
  EXPECT_EQ(from.findById(2), nullptr);
  ASSERT_NE(to.findById(1), nullptr);
  ASSERT_EQ(to.findById(1)->size(), 2u);
  // The index stores list positions, hence the double dereference: one for the entry, one for the
  // position it holds.
  EXPECT_EQ(*to.findById(1)->front(), &c) << "oldest first";
  EXPECT_EQ(*to.findById(1)->back(), &a1);
  ASSERT_NE(to.findById(2), nullptr);
  EXPECT_EQ(*to.findById(2)->front(), &b);
  // The last of id 1 leaves its list's index with it.
  EXPECT_EQ(from.transferBack(from.begin(), to), from.end());
  EXPECT_EQ(from.findById(1), nullptr);
  EXPECT_EQ(to.findById(1)->size(), 3u);
  // The target holds three requests of id 1, so each removal must drop the index position of
  // exactly the given request. Dropping just any entry of that id would leave a position pointing
  // at a removed element, and c could not be the one left.
  EXPECT_TRUE(to.remove(&a1));
  EXPECT_TRUE(to.remove(&a2));
  EXPECT_TRUE(to.remove(&b));
  EXPECT_EQ(to.findById(1)->size(), 1u);
  std::vector<Request*> order(to.getList().begin(), to.getList().end());
  EXPECT_EQ(order, (std::vector<Request*>{&c}));
}

// The list's sort skips what is sorted already and merges the rest into it;
// whatever the shape, the order must be that of one stable sort of the whole
// list, and the index must still find every request where it now is.
TEST(RequestList, SortGivesTheOrderOfOneStableSortWhateverPartIsSorted) {
  // The defaults make a row with two numbers a plain "sorted front plus appended rest" case, since
  // SIZE_MAX is never below sortedFront.
  struct Case {
    const char* name;
    std::size_t sortedFront;  // requests sorted before the rest is appended
    std::size_t appended;
    // An update gives the request at this place of the sorted front a new
    // level before the rest is appended (none when past the front).
    std::size_t updated = SIZE_MAX;
    std::int32_t newLevel = 0;
  };
  const Case cases[] = {
      {"empty", 0, 0},       {"all appended", 0, 40}, {"nothing appended", 40, 0},
      {"one appended", 40, 1}, {"both parts", 25, 30},
      {"front raised in its middle", 25, 30, 12, 9}, {"front lowered in its middle", 25, 30, 12, -9},
      {"front's last raised, nothing appended", 25, 0, 24, 9}, {"front's first lowered", 25, 5, 0, -9},
  };
  // A fixed seed gives the same sequence of draws in every run. It is shared by the rows, so each
  // row still gets different requests.
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    std::vector<std::unique_ptr<TestRequest>> requests;
    // Few levels, values and ids, so that every rung of the order decides
    // some pairs, and ids repeat (the index keeps several positions).
    auto make = [&] {
      requests.push_back(std::make_unique<TestRequest>(journal, random() % 8));
      requests.back()->setRequestPriority(Priority(float(random() % 2), std::int32_t(random() % 3)));
      return requests.back().get();
    };
    qz::qzRC_RequestListTemplate<qz::tRequestList, qz::qzMutex> list;
    for (std::size_t k = 0; k < c.sortedFront; ++k) list.pushBack(make());
    list.sort();
    // The priority changes after the sort and in place, so a list that trusts its sorted front now
    // holds one misplaced request. Drawn levels are 0 to 2, so level 9 must bring it to the very
    // front and -9 to the very end.
    if (c.updated < c.sortedFront) {
      Request* changed = *std::next(list.begin(), std::ptrdiff_t(c.updated));
      changed->setRequestPriority(Priority(changed->getRequestPriority().mValue, c.newLevel));
    }
    // The rest is built in a separate list and spliced over one request at a time, so it arrives
    // unsorted behind the front.
    qz::tRequestList appended;
    for (std::size_t k = 0; k < c.appended; ++k) appended.push_back(make());
    while (!appended.empty()) list.spliceBack(appended, appended.begin());

    // The expected order is taken from the list before its own sort, from the same starting
    // sequence and with the same comparison. Only pointers are copied, so the stable sort leaves
    // the list itself untouched.
    std::vector<Request*> expected(list.getList().begin(), list.getList().end());
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Request* a, const Request* b) { return a->isHigherPriorityThan(*b); });
    list.sort();
    EXPECT_EQ(std::vector<Request*>(list.getList().begin(), list.getList().end()), expected);
    // Since ids repeat, finding the id is not enough: among its positions exactly one must lead to
    // this request. None would mean a lost entry, two a stale one.
    for (const auto& request : requests) {
      const auto* positions = list.findById(request->getID());
      ASSERT_NE(positions, nullptr);
      EXPECT_EQ(std::count_if(positions->begin(), positions->end(),
                              [&](auto position) { return *position == request.get(); }),
                1);
    }
    for (const auto& request : requests) EXPECT_TRUE(list.remove(request.get()));
    EXPECT_TRUE(list.empty());
  }
}

/// A paused loader whose build passes and worker look-ups the test runs.
class DrivenLoader : public ::testing::Test {
protected:
  // The scheduler thread is never started here, so a build pass happens only when a test calls for
  // it. Pausing keeps the loader from picking up work on its own, which would make the memory and
  // pending counts unpredictable.
  void SetUp() override {
    scheduler = std::make_unique<OpenScheduler>(1);
    scheduler->pause();
    scheduler->setResourceRequestClients({&client});
  }
  // Destruction runs under a time limit, so a loader that hangs on shutdown fails the test and
  // does not block the run. The count comparison then acts as a leak check for each test,
  // including requests that were still queued at its end.
  void TearDown() override {
    runWithin(10000, [&] { scheduler.reset(); }, "loader destruction");
    EXPECT_EQ(journal.created.load(), journal.destroyed.load());
  }
  // Hands a new request to the client, where it waits until the next buildPass. The tests never
  // delete it, so the returned pointer must not be used once the loader may have finalized,
  // dropped or flushed the request.
  TestRequest* add(std::uint64_t id, std::uint64_t memory = 0, Request::ThreadingPolicy threading = Request::TP_WORKING_THREAD,
                   Request::ExecutionPolicy execution = Request::EP_STANDARD,
                   Request::RequestCompareType verdict = Request::RCT_UNRELATED) {
    auto* request = new TestRequest(journal, id, memory, threading, execution, verdict, &client);
    client.add(request);
    return request;
  }

  // The scheduler uses the client, and the requests write to the journal, so the scheduler is
  // declared last and would be destroyed first even without the explicit reset.
  Journal journal;
  TestClient client;
  std::unique_ptr<OpenScheduler> scheduler;
};

// Memory counts from the moment a request is taken until it is finalized, not just while it
// executes. With 80 held, 80 + 60 = 140 exceeds 100; after finalization the counter is back at 0
// and the 60 fit.
TEST_F(DrivenLoader, MemoryBudgetLetsTheSecondRequestWaitUntilTheFirstIsFinalized) {
  scheduler->setMaxThreadMemory(100);
  add(1, 80);
  add(2, 60);
  scheduler->buildPass();
  Request* first = scheduler->takeNext();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getID(), 1u);
  EXPECT_EQ(scheduler->memory(), 80u);
  EXPECT_EQ(scheduler->takeNext(), nullptr) << "80 + 60 does not fit in 100";
  first->execute(nullptr);
  scheduler->onRequestFinished(first);
  EXPECT_EQ(scheduler->takeNext(), nullptr) << "executed but not finalized: still counted";
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(journal.finalized.load(), 1);
  EXPECT_EQ(scheduler->memory(), 0u);
  Request* second = scheduler->takeNext();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getID(), 2u);
  EXPECT_EQ(scheduler->memory(), 60u);
  scheduler->onRequestFinished(second);
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(scheduler->memory(), 0u);
  EXPECT_EQ(journal.finishedDone.load(), 2);
}

// What is subtracted at the end must match what was added at the start. Subtracting the size of a
// request that was never counted would take an unsigned counter below zero and wrap it to a huge
// value, which blocks every later request.
TEST_F(DrivenLoader, CounterTakesBackOnlyWhatItAdded) {
  struct Case {
    std::uint64_t memory;
    Request::ThreadingPolicy threading;
    Request::ExecutionPolicy execution;
    bool executedByWorker;
    std::uint64_t countedWhileHeld;
  };
  const Case cases[] = {
      {kGiB, Request::TP_WORKING_THREAD, Request::EP_STANDARD, true, kGiB},  // larger than the budget, runs alone
      {1 << 20, Request::TP_NO_THREAD, Request::EP_STANDARD, false, 0},     // never counted
      {1 << 20, Request::TP_NO_THREAD, Request::EP_DEFERRED, false, 0},
      {1 << 20, Request::TP_WORKING_THREAD, Request::EP_IMMEDIATE, false, 0}, // never pending
  };
  std::uint64_t id = 1;
  for (const Case& c : cases) {
    add(id++, c.memory, c.threading, c.execution);
    scheduler->buildPass();
    // The call is needed even where null is expected: a request without a worker thread is moved
    // to the finalize list by this walk, and only then can finalizeRequests see it.
    Request* request = scheduler->takeNext();
    EXPECT_EQ(request != nullptr, c.executedByWorker);
    EXPECT_EQ(scheduler->memory(), c.countedWhileHeld);
    if (request) scheduler->onRequestFinished(request);
    scheduler->finalizeRequests(nullptr, 10);
    // Ids start at 1 and grow by one per row, so id - 1 is the number of rows run so far, each of
    // which must have finished one request.
    EXPECT_EQ(journal.finishedDone.load(), int(id - 1));
    EXPECT_EQ(scheduler->memory(), 0u) << "case " << id - 1;
  }
}

// The verdict of the newly arrived request decides; the pending one keeps the default
// RCT_UNRELATED. Replace and duplicate both end with one request dropped and one pending, and the
// table does not tell which of the two survived.
TEST_F(DrivenLoader, MergeTableOfANewRequestAgainstAPendingOne) {
  struct Case {
    Request::RequestCompareType verdict;
    std::uint64_t newId;
    int dropped;
    std::uint64_t pendingAfter;
  };
  const Case cases[] = {
      {Request::RCT_CANCEL_BOTH, 5, 2, 0}, {Request::RCT_REPLACE, 5, 1, 1},
      {Request::RCT_DUPLICATE, 5, 1, 1},   {Request::RCT_UNRELATED, 5, 0, 2},
      {Request::RequestCompareType(3), 5, 0, 2},  // unknown verdicts are unrelated
      {Request::RCT_CANCEL_BOTH, 6, 0, 2},   // other ids are never compared
  };
  for (const Case& c : cases) {
    // The journal runs on through all rows, so only the difference belongs to the current one.
    const int droppedBefore = journal.finishedDropped.load();
    add(5, 10);
    scheduler->buildPass();
    add(c.newId, 10, Request::TP_WORKING_THREAD, Request::EP_STANDARD, c.verdict);
    scheduler->buildPass();
    EXPECT_EQ(journal.finishedDropped.load() - droppedBefore, c.dropped) << "verdict " << c.verdict;
    EXPECT_EQ(scheduler->pending(), c.pendingAfter) << "verdict " << c.verdict;
    // Empties the queue for the next row. Flushed requests do not count as dropped, so this does
    // not disturb the next difference.
    scheduler->flushRequests();
  }
  EXPECT_EQ(scheduler->memory(), 0u);
}

// A pass of many new requests, two of each id: the first cancels the queued
// request and itself, so the second, met after it, finds nothing to merge
// with and is queued. Pairs fall inside and across the groups a pass merges
// at once.
TEST_F(DrivenLoader, EachNewRequestOfALargePassSeesWhatTheOnesBeforeItDecided) {
  // First 300 requests are queued, then 600 arrive in one pass. Each cancelling request takes the
  // queued one with it, which makes 2 * 300 = 600 drops and leaves the 300 second ones. Were the
  // newcomers judged against the state before the pass, a second one could be matched with a
  // request already dropped.
  constexpr std::uint64_t kIds = 300;
  for (std::uint64_t id = 0; id < kIds; ++id) add(id);
  scheduler->buildPass();
  std::set<Request*> seconds;
  for (std::uint64_t id = 0; id < kIds; ++id) {
    add(id, 0, Request::TP_WORKING_THREAD, Request::EP_STANDARD, Request::RCT_CANCEL_BOTH);
    seconds.insert(add(id));
  }
  scheduler->buildPass();
  EXPECT_EQ(journal.finishedDropped.load(), int(2 * kIds));
  std::set<Request*> queued;
  // Each request is handed back as soon as it is taken, and the set compares pointers, so it shows
  // which request of an id survived and not merely that one did.
  while (Request* next = scheduler->takeNext()) {
    queued.insert(next);
    scheduler->onRequestFinished(next);
  }
  EXPECT_EQ(queued, seconds);
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(journal.finishedDone.load(), int(kIds));
}

// A request that has left the pending list must still be found by the merge. Both are dropped
// here, and the later finalizeRequests call must find nothing to do.
TEST_F(DrivenLoader, MergeReachesRequestsWaitingForFinalization) {
  add(5, 1 << 20, Request::TP_NO_THREAD);
  scheduler->buildPass();
  EXPECT_EQ(scheduler->takeNext(), nullptr);  // dispatched to the finalize list
  add(5, 0, Request::TP_WORKING_THREAD, Request::EP_STANDARD, Request::RCT_CANCEL_BOTH);
  scheduler->buildPass();
  EXPECT_EQ(journal.finishedDropped.load(), 2);
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(journal.finalized.load(), 0);
  EXPECT_EQ(scheduler->memory(), 0u);
}

TEST_F(DrivenLoader, FinalizeBudgetWithADrivenClock) {
  DrivenClock clock;
  scheduler->setFinalizeClock(&clock);
  // Each finalization moves the driven clock on by 4 ms, so the outcome depends on the budget
  // arithmetic and not on the speed of the machine.
  for (std::uint64_t id = 1; id <= 5; ++id)
    add(id, 0, Request::TP_NO_THREAD)->mOnFinalize = [&clock] { clock.mNow += 4.0; };
  scheduler->buildPass();
  EXPECT_EQ(scheduler->takeNext(), nullptr);

  scheduler->finalizeRequests(nullptr, 0);
  EXPECT_EQ(journal.finalized.load(), 1) << "a budget of 0 still finalizes one request";
  // The budget is checked between requests: they start at 0, 4 and 8 ms, all below 10, and the
  // clock then stands at 12, which ends the call. With the one finalized before, that makes 4.
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(journal.finalized.load(), 4) << "10 ms: at 0, 4 and 8 ms; the third crosses the budget";

  scheduler->debugSetBlockFinalize(true);
  // Requests 6 and 7 have no hook that moves the clock, so when they are not finalized it is the
  // block that holds them back and not the budget.
  add(6, 0, Request::TP_NO_THREAD);
  scheduler->buildPass();
  EXPECT_EQ(scheduler->takeNext(), nullptr);
  scheduler->finalizeRequests(nullptr, 1000);
  EXPECT_EQ(journal.finalized.load(), 4) << "blocked";
  // The flush overrides both the block and the budget for a single call: requests 5 and 6 are
  // finalized with a budget of 0, which raises the count from 4 to 6. The block itself stays on,
  // as request 7 shows.
  scheduler->debugFlushAllFinalize();
  scheduler->finalizeRequests(nullptr, 0);
  EXPECT_EQ(journal.finalized.load(), 6) << "the flush drains everything in one call";
  add(7, 0, Request::TP_NO_THREAD);
  scheduler->buildPass();
  EXPECT_EQ(scheduler->takeNext(), nullptr);
  scheduler->finalizeRequests(nullptr, 1000);
  EXPECT_EQ(journal.finalized.load(), 6) << "the flush was one shot";
  scheduler->debugSetBlockFinalize(false);
  scheduler->finalizeRequests(nullptr, 1000);
  EXPECT_EQ(journal.finalized.load(), 7);
}

TEST_F(DrivenLoader, ImmediateRequestsAreFinalizedFirst) {
  std::vector<std::uint64_t> order;
  add(1, 0, Request::TP_NO_THREAD)->mOnFinalize = [&order] { order.push_back(1); };
  add(2, 0, Request::TP_NO_THREAD, Request::EP_IMMEDIATE)->mOnFinalize = [&order] { order.push_back(2); };
  scheduler->buildPass();
  EXPECT_EQ(scheduler->takeNext(), nullptr);
  // A budget of 0 finalizes one request per call, so two calls reveal the order. Request 2 was
  // added later and has the higher id, yet its execution policy brings it first.
  scheduler->finalizeRequests(nullptr, 0);
  scheduler->finalizeRequests(nullptr, 0);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 1}));
}

TEST_F(DrivenLoader, PriorityUpdatesReorderThePendingList) {
  add(1, 1);
  add(2, 1);
  scheduler->buildPass();
  // Before the update request 1 goes first by its lower id. The update lifts request 2 to level 5,
  // which outranks the ids. The callback runs during the next pass because mAskUpdate is set.
  client.mUpdate = [](Request* r) { r->setRequestPriority(Priority(0.0f, r->getID() == 2 ? 5 : 0)); };
  client.mAskUpdate = true;
  add(3, 1);  // a pass that queues something sorts the list again
  scheduler->buildPass();
  Request* next = scheduler->takeNext();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->getID(), 2u);
  scheduler->onRequestFinished(next);
  scheduler->finalizeRequests(nullptr, 10);
}

TEST_F(DrivenLoader, ABatchIsFiledInItsOrderAndItsCancelledRequestDeleted) {
  std::vector<std::uint64_t> order;
  // Enough pending requests for a batch of three.
  for (std::uint64_t id = 1; id <= 40; ++id)
    add(id, 10)->mOnFinalize = [&order, id] { order.push_back(id); };
  scheduler->buildPass();
  std::vector<qz::qzRequestInterface*> batch = scheduler->takeBatch(3);
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(scheduler->memory(), 30u);
  // Request 2 is already held in the batch and cannot be deleted from under its worker. It is only
  // marked as cancelled, and the deletion waits until the batch is handed back.
  add(2, 0, Request::TP_WORKING_THREAD, Request::EP_STANDARD, Request::RCT_CANCEL_BOTH);
  scheduler->buildPass();
  EXPECT_EQ(journal.cancelled.load(), 1);
  for (qz::qzRequestInterface* request : batch) request->execute(nullptr);
  // Handing back files requests 1 and 3 for finalization in batch order, deletes request 2 and
  // empties the vector, so no pointer to the deleted request is left there. Of the 30 counted, the
  // 10 of request 2 are given back and 20 stay until finalization.
  scheduler->onRequestsFinished(batch);
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(journal.finishedDropped.load(), 2) << "the cancelled request and the one that cancelled it";
  EXPECT_EQ(scheduler->memory(), 20u);
  scheduler->debugFlushAllFinalize();
  scheduler->finalizeRequests(nullptr, 0);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(scheduler->memory(), 0u);
}

// A large request that outranks all running work must not be starved by smaller ones, so the
// loader has to know the highest priority among the running requests. A cancelled request that is
// still executing must not keep that value up.
TEST_F(DrivenLoader, ARequestCancelledOutOfTheWorkersNoLongerHoldsTheHighestPriority) {
  scheduler->setMaxThreadMemory(100);
  add(5, 50);
  scheduler->buildPass();
  Request* counted = scheduler->takeNext();
  ASSERT_NE(counted, nullptr);
  scheduler->onRequestFinished(counted);  // waits for finalizing, still counted
  add(10, 0)->setRequestPriority(Priority(0.0f, 5));
  add(11, 0)->setRequestPriority(Priority(0.0f, 1));
  scheduler->buildPass();
  Request* high = scheduler->takeNext();
  Request* low = scheduler->takeNext();
  ASSERT_TRUE(high && low);
  EXPECT_EQ(high->getID(), 10u);
  add(10, 0, Request::TP_WORKING_THREAD, Request::EP_STANDARD, Request::RCT_CANCEL_BOTH);
  scheduler->buildPass();
  EXPECT_EQ(journal.cancelled.load(), 1);
  scheduler->onRequestFinished(low);
  // Only the cancelled request still executes, and it no longer counts: a
  // request that does not fit outranks all running work, and no smaller one
  // of its level may overtake it.
  add(20, 60)->setRequestPriority(Priority(1.0f, 3));
  add(21, 10)->setRequestPriority(Priority(0.0f, 3));
  scheduler->buildPass();
  // Request 5 still counts with 50, so request 20 would need 50 + 60 = 110 of 100. Request 21
  // would fit at 60, but it is held back. Were the cancelled level 5 request still regarded as
  // running work, 21 would be let through.
  EXPECT_EQ(scheduler->takeNext(), nullptr);
  scheduler->onRequestFinished(high);
  scheduler->flushRequests();
}

// Two running requests share the highest level, so finishing one must not lower the recorded
// maximum, while finishing the second must.
TEST_F(DrivenLoader, TheHighestPriorityGoesOnlyWithTheLastRequestThatHeldIt) {
  scheduler->setMaxThreadMemory(100);
  add(1, 30)->setRequestPriority(Priority(0.0f, 5));
  add(2, 30)->setRequestPriority(Priority(0.0f, 5));
  add(3, 30)->setRequestPriority(Priority(0.0f, 1));
  scheduler->buildPass();
  Request* first = scheduler->takeNext();
  Request* second = scheduler->takeNext();
  Request* low = scheduler->takeNext();
  ASSERT_TRUE(first && second && low);
  add(20, 80)->setRequestPriority(Priority(1.0f, 3));
  add(21, 10)->setRequestPriority(Priority(0.0f, 3));
  scheduler->buildPass();
  // One of the two level-5 requests still runs: request 20 does not outrank
  // the running work, so the smaller 21 of its level may go first.
  scheduler->onRequestFinished(first);
  scheduler->finalizeRequests(nullptr, 10);
  // Requests 2 and 3 hold 60, so request 20 would reach 140 while request 21 reaches only 70.
  // Level 5 is still running and is not outranked by level 3, so overtaking is allowed.
  Request* small = scheduler->takeNext();
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->getID(), 21u);
  // With both gone only level 1 runs, and 20 outranks it: nothing overtakes.
  add(22, 10)->setRequestPriority(Priority(0.0f, 3));
  scheduler->buildPass();
  scheduler->onRequestFinished(second);
  scheduler->onRequestFinished(small);
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(scheduler->memory(), 30u);
  // Only the 30 of request 3 are counted. Request 20 misses narrowly at 110, and request 22 would
  // fit at 40 but may not pass it, because level 3 now outranks the running level 1.
  EXPECT_EQ(scheduler->takeNext(), nullptr);
  scheduler->onRequestFinished(low);
  scheduler->flushRequests();
}

// A walk that found nothing must not lead the loader to treat the queue as blocked until memory is
// freed. A newly queued request and a changed size each have to open it again while request 1
// still holds its 50.
TEST_F(DrivenLoader, AWalkThatFindsNothingLetsLaterRequestsAndUpdatesThrough) {
  scheduler->setMaxThreadMemory(100);
  add(1, 50);
  add(2, 60);
  add(3, 60);
  scheduler->buildPass();
  Request* held = scheduler->takeNext();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(scheduler->takeNext(), nullptr) << "60 does not fit beside 50";
  // A smaller request queued later fits and is taken.
  add(4, 40);
  scheduler->buildPass();
  Request* later = scheduler->takeNext();
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->getID(), 4u);
  EXPECT_EQ(scheduler->memory(), 90u);
  // An update pass that shrinks a queued request lets it in too.
  client.mUpdate = [](Request* r) {
    // The size is changed while request 3 is still queued and not yet counted, so the counter
    // later takes in 5 and reaches 90 + 5 = 95. Request 2 keeps its 60 and has to wait until
    // everything else is finalized.
    if (r->getID() == 3) static_cast<TestRequest*>(r)->mMemory = 5;
  };
  client.mAskUpdate = true;
  scheduler->buildPass();
  Request* shrunk = scheduler->takeNext();
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(shrunk->getID(), 3u);
  EXPECT_EQ(scheduler->memory(), 95u);
  for (Request* request : {held, later, shrunk}) scheduler->onRequestFinished(request);
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(scheduler->memory(), 0u);
  Request* last = scheduler->takeNext();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->getID(), 2u);
  scheduler->onRequestFinished(last);
  scheduler->finalizeRequests(nullptr, 10);
}

TEST_F(DrivenLoader, AnUnthreadedRequestQueuedBehindABlockedWalkIsStillDispatched) {
  scheduler->setMaxThreadMemory(100);
  add(1, 50);
  add(2, 60);
  add(3, 60);
  scheduler->buildPass();
  Request* held = scheduler->takeNext();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(scheduler->takeNext(), nullptr) << "neither 60 fits beside 50";
  // Its size is no worker's concern: it goes to the finalize list even though
  // no worker request behind the blocked one can fit.
  add(4, 1 << 20, Request::TP_NO_THREAD);
  scheduler->buildPass();
  // Null is the right answer for a worker, but the walk has to go past the blocked requests and
  // file request 4 for finalization on its way. The finalized count below would stay at 0
  // otherwise.
  EXPECT_EQ(scheduler->takeNext(), nullptr);
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(journal.finalized.load(), 1);
  EXPECT_EQ(scheduler->memory(), 50u);
  scheduler->onRequestFinished(held);
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(scheduler->memory(), 0u);
  scheduler->flushRequests();
}

// Covers three states in one flush: request 1 is executed and waits for finalization with its 40
// counted, request 2 needs no worker and is still queued, and request 3 waits for one.
TEST_F(DrivenLoader, FlushDeletesQueuedRequestsAndGivesTheirMemoryBack) {
  add(1, 40);
  add(2, 0, Request::TP_NO_THREAD);
  add(3, 30);
  scheduler->buildPass();
  Request* running = scheduler->takeNext();
  ASSERT_NE(running, nullptr);
  scheduler->onRequestFinished(running);  // waits in the finalize list, counted
  EXPECT_EQ(scheduler->memory(), 40u);
  runWithin(5000, [&] { scheduler->flushRequests(); }, "flushRequests");
  EXPECT_EQ(journal.destroyed.load(), 3);
  EXPECT_EQ(journal.finishedDone + journal.finishedDropped, 0) << "flushed requests are not finished";
  EXPECT_EQ(scheduler->memory(), 0u);
}

TEST_F(DrivenLoader, FlushAlsoDropsRequestsPickedButNotYetFinalized) {
  // Picked requests keep their client: once a controller ends and deletes
  // its clients, none may be left for a later frame to finalize.
  for (std::uint64_t id = 1; id <= 3; ++id) add(id, 0, Request::TP_NO_THREAD);
  scheduler->buildPass();
  EXPECT_EQ(scheduler->takeNext(), nullptr);
  scheduler->finalizeRequests(nullptr, 0);  // picks all three, finalizes one
  EXPECT_EQ(journal.finalized.load(), 1);
  runWithin(5000, [&] { scheduler->flushRequests(); }, "flushRequests");
  // One request was deleted after its finalization and the flush deletes the other two. The large
  // budget afterwards shows that none of the picked ones was kept for a later frame.
  EXPECT_EQ(journal.destroyed.load(), 3);
  scheduler->finalizeRequests(nullptr, 1000);
  EXPECT_EQ(journal.finalized.load(), 1);
}

TEST(LoaderLifecycle, WorkerPoolOnlyGrows) {
  struct Case {
    unsigned constructed;
    unsigned asked;
    unsigned expected;
  };
  // The pool has at least one worker even when constructed with 0. Asking for fewer than exist
  // changes nothing, 4 stay 4 when 2 are asked for, while asking for 3 raises 2 to 3.
  for (const Case& c : {Case{0, 0, 1}, Case{4, 2, 4}, Case{2, 3, 3}}) {
    // The scheduler lives inside the timed call, so its destructor, which has to end the workers,
    // falls under the same limit.
    runWithin(10000, [&] {
      qz::qzRC_SchedulerThread scheduler(c.constructed);
      scheduler.setWorkerQty(c.asked);
      EXPECT_EQ(scheduler.getWorkerQty(), c.expected);
    }, "worker pool");
  }
}

/// Real threads from here on.
class ThreadedLoader : public ::testing::Test {
protected:
  // The clients have to be set before the thread starts, because a running loader ignores a change
  // of its clients.
  void start(unsigned workers) {
    scheduler = std::make_unique<OpenScheduler>(workers);
    scheduler->setResourceRequestClients({&client});
    scheduler->startThread("test scheduler");
  }
  void TearDown() override {
    runWithin(10000, [&] { scheduler.reset(); }, "loader destruction");
    EXPECT_EQ(journal.created.load(), journal.destroyed.load());
  }

  Journal journal;
  TestClient client;
  std::unique_ptr<OpenScheduler> scheduler;
};

TEST_F(ThreadedLoader, RequestCancelledWhileExecutingIsDeletedNotFinalized) {
  start(1);
  TestRequest::Gate gate;
  auto* running = new TestRequest(journal, 7, 50);
  running->mGate = &gate;
  client.add(running);
  scheduler->notifyScheduler();
  // The second request must arrive only once the worker is inside the first one, or the merge
  // would meet it as a pending request and this test would no longer cover the executing state.
  ASSERT_TRUE(waitUntil([&] { return running->mExecuting.load(); }));
  EXPECT_EQ(scheduler->memory(), 50u);
  client.add(new TestRequest(journal, 7, 0, Request::TP_WORKING_THREAD, Request::EP_STANDARD,
                             Request::RCT_CANCEL_BOTH));
  scheduler->notifyScheduler();
  ASSERT_TRUE(waitUntil([&] { return journal.cancelled.load() == 1; }));
  // The memory is given back at the moment of cancelling, although the gate still holds the worker
  // inside the request. Releasing the gate lets the worker return it, and then both requests, the
  // cancelled one and its canceller, are destroyed.
  EXPECT_EQ(scheduler->memory(), 0u);
  gate.release();
  ASSERT_TRUE(waitUntil([&] { return journal.destroyed.load() == 2; }));
  scheduler->finalizeRequests(nullptr, 10);
  EXPECT_EQ(journal.finalized.load(), 0);
  EXPECT_EQ(journal.finishedDropped.load(), 2);
}

TEST_F(ThreadedLoader, ARequestCancelledInAWorkersBatchBeforeItsTurnIsNotExecuted) {
  start(1);
  TestRequest::Gate gate;
  // Enough pending requests for a batch of three; the first holds the worker.
  std::vector<TestRequest*> queued;
  for (std::uint64_t id = 1; id <= 40; ++id) {
    queued.push_back(new TestRequest(journal, id, 10));
    client.add(queued.back());
  }
  queued.front()->mGate = &gate;
  scheduler->notifyScheduler();
  ASSERT_TRUE(waitUntil([&] { return queued.front()->mExecuting.load(); }));
  // Three requests of 10 each make 30, which proves that request 2 already sits in the worker's
  // batch behind the gated request 1. The rest of the test depends on this, hence the ASSERT.
  ASSERT_EQ(scheduler->memory(), 30u) << "the worker holds a batch of three";
  client.add(new TestRequest(journal, 2, 0, Request::TP_WORKING_THREAD, Request::EP_STANDARD,
                             Request::RCT_CANCEL_BOTH));
  scheduler->notifyScheduler();
  ASSERT_TRUE(waitUntil([&] { return journal.cancelled.load() == 1; }));
  gate.release();
  // Of the 40 requests 39 are left to finalize, and the test has to keep calling finalizeRequests
  // since the loader's own threads only file them. Request 2 was cancelled while the worker was
  // still at request 1, so it is skipped before its execution.
  ASSERT_TRUE(waitUntil([&] {
    scheduler->finalizeRequests(nullptr, 5);
    return journal.finalized.load() == 39;
  }));
  EXPECT_EQ(journal.executed.load(), 39) << "the withdrawn request is not read";
  EXPECT_EQ(journal.finishedDropped.load(), 2);
  EXPECT_EQ(scheduler->memory(), 0u);
}

TEST_F(ThreadedLoader, AFlushWaitsForTheBatchAWorkerHoldsThenDeletesIt) {
  start(2);
  TestRequest::Gate gate;
  std::vector<TestRequest*> queued;
  for (std::uint64_t id = 1; id <= 40; ++id) {
    queued.push_back(new TestRequest(journal, id, 10));
    client.add(queued.back());
  }
  queued.front()->mGate = &gate;
  scheduler->notifyScheduler();
  ASSERT_TRUE(waitUntil([&] { return queued.front()->mExecuting.load(); }));
  std::atomic<bool> flushed{false};
  // The flush blocks until the workers are done, so it runs on its own thread; called here, it
  // would wait for a gate that only this thread can release.
  std::thread flusher([&] {
    scheduler->flushRequests();
    flushed = true;
  });
  // The worker behind the gate is not idle, so the flush cannot clear yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(flushed.load());
  EXPECT_LT(journal.destroyed.load(), 40);
  gate.release();
  ASSERT_TRUE(waitUntil([&] { return flushed.load(); }));
  flusher.join();
  EXPECT_EQ(journal.destroyed.load(), 40) << "executed, pending and finalize-waiting requests all deleted";
  EXPECT_EQ(journal.finalized.load(), 0);
  EXPECT_EQ(scheduler->memory(), 0u);
  // The loader works again after a flush.
  scheduler->resume();
  client.add(new TestRequest(journal, 99, 10));
  scheduler->notifyScheduler();
  ASSERT_TRUE(waitUntil([&] {
    scheduler->finalizeRequests(nullptr, 5);
    return journal.finalized.load() == 1;
  }));
}

TEST_F(ThreadedLoader, PausedLoaderKeepsItsRequestsUntilResumed) {
  start(2);
  runWithin(5000, [&] { scheduler->pause(); }, "pause");
  client.add(new TestRequest(journal, 1, 10));
  scheduler->notifyScheduler();
  // That nothing happens can only be observed by giving it time. After resume the request is
  // executed without another notification, so it must have been kept and not lost during the
  // pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(journal.executed.load(), 0);
  scheduler->resume();
  ASSERT_TRUE(waitUntil([&] {
    scheduler->finalizeRequests(nullptr, 5);
    return journal.finalized.load() == 1;
  }));
  EXPECT_EQ(scheduler->memory(), 0u);
}

// The attempt to swap in another client while the thread runs must have no effect: a request given
// to the original client is still fetched and finalized. It also matters for lifetime, as the
// other client is gone before the loader is.
TEST_F(ThreadedLoader, ClientsStayWhileTheThreadRuns) {
  start(1);
  TestClient other;
  scheduler->setResourceRequestClients({&other});
  client.add(new TestRequest(journal, 1));
  scheduler->notifyScheduler();
  ASSERT_TRUE(waitUntil([&] {
    scheduler->finalizeRequests(nullptr, 5);
    return journal.finalized.load() == 1;
  }));
}

/// 8 workers and 3 producing clients push 10k mixed requests through the
/// loader while the main thread finalizes; every request must come out once.
TEST(LoaderStress, MixedRequestsFromThreeClients) {
  // 3 * 3334 makes 10002 requests. With only 400 different ids each one occurs about 25 times, so
  // merging happens often and in many states.
  constexpr int kClients = 3;
  constexpr int kPerClient = 3334;
  Journal journal;
  TestClient clients[kClients];
  for (TestClient& client : clients)
    client.mUpdate = [](Request* r) { r->setRequestPriority(Priority(float(r->getID() % 7), 0)); };
  auto scheduler = std::make_unique<OpenScheduler>(8);
  scheduler->setMaxThreadMemory(1 << 20);
  scheduler->setResourceRequestClients({&clients[0], &clients[1], &clients[2]});
  scheduler->startThread("stress scheduler");

  std::atomic<bool> producing{true};
  std::vector<std::thread> producers;
  for (int c = 0; c < kClients; ++c) {
    producers.emplace_back([&, c] {
      // Each producer has its own fixed seed, so the requests are the same in every run while the
      // interleaving of the threads differs.
      std::mt19937 random(1234u + unsigned(c));
      for (int i = 0; i < kPerClient; ++i) {
        const std::uint64_t id = random() % 400;
        const auto threading = random() % 4 == 0 ? Request::TP_NO_THREAD : Request::TP_WORKING_THREAD;
        const auto execution = Request::ExecutionPolicy(random() % 3);
        const auto verdict = Request::RequestCompareType(1u << (random() % 4));
        // Sizes range from 1024 to 99327 against a budget of 1048576. Ten of the largest fit at
        // once and eleven do not, so the memory limit really is reached now and then.
        auto* request = new TestRequest(journal, id, 1024 + random() % (96 * 1024), threading, execution, verdict,
                                        &clients[c]);
        request->setRequestPriority(Priority(float(random() % 100), int(random() % 3)));
        clients[c].add(request);
        if (i % 16 == 0) {
          // Every fourth notification also asks for an update pass, and the others switch it off
          // again.
          clients[c].mAskUpdate = (i % 64 == 0);
          scheduler->notifyScheduler();
          // Small batches: the scheduler merges new requests with queued
          // ones, not with others of the same batch.
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          // Waits for as long as the client's call returns true, giving up after five seconds, so
          // that a stalled loader leads to the main thread's failure report and not to an endless
          // spin here.
          while (clients[c].mainthread_retrieveData(nullptr) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        }
      }
      // The last notification inside the loop comes at i = 3328, so the five requests after it
      // still need one.
      scheduler->notifyScheduler();
    });
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool paused = false;
  // Both conditions are needed: at the start nothing has been created and the two counts are equal
  // at 0, and after production has ended requests are still on their way through the loader.
  while (producing || journal.destroyed.load() < journal.created.load()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "loader stalled at " << journal.destroyed.load() << " of " << journal.created.load();
      break;
    }
    // Finished requests wait for the main thread in the finalize lists, so
    // holding finalization back at first makes later requests for the same
    // ids meet queued ones, whatever the timing of the threads.
    if (producing && journal.created.load() < 1200) {
      std::this_thread::yield();
      continue;
    }
    // Pauses once in the middle of the load, under a time limit, to show that pausing does not
    // deadlock while workers are busy, and that the loader carries on afterwards.
    if (!paused && journal.destroyed.load() > 3000) {
      runWithin(10000, [&] { scheduler->pause(); }, "pause under load");
      scheduler->resume();
      paused = true;
    }
    scheduler->mainthread_retrieveData(nullptr);
    scheduler->finalizeRequests(nullptr, 2);
    // The full count can be reached while a producer is still adding its last request or sending
    // its last notification. Joining first makes sure that nothing more is handed in once
    // producing is cleared.
    if (producing && journal.created.load() == kClients * kPerClient) {
      for (std::thread& producer : producers) producer.join();
      producing = false;
    }
  }
  // Reached with producing still set only after the deadline has passed. The threads must be
  // joined even then, because destroying a joinable std::thread terminates the program.
  if (producing)
    for (std::thread& producer : producers) producer.join();
  EXPECT_EQ(journal.created.load(), kClients * kPerClient);
  // Done and dropped exclude each other, so a sum equal to the created count means that no request
  // was reported twice or forgotten.
  EXPECT_EQ(journal.finishedDone + journal.finishedDropped, journal.created.load());
  EXPECT_EQ(scheduler->memory(), 0u);
  EXPECT_GT(journal.executed.load(), 0);
  EXPECT_GT(journal.finishedDropped.load(), 0) << "merges happened";
  runWithin(10000, [&] { scheduler->flushRequests(); }, "flush after stress");
  runWithin(10000, [&] { scheduler.reset(); }, "destruction after stress");
}

} // namespace
} // namespace qztest
