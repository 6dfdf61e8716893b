#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzMapFunctor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using qz::ConcurrentPool;
using namespace std::chrono_literals;

// Pools make locks and threads: the library runs in full mode for these
// tests.
// Lets a fixed number of threads arrive before any goes on, with a time-out
// so that a fault shows as a failure instead of a hang.
class Latch {
public:
  explicit Latch(int count) : mCount(count) {}
  bool arriveAndWait() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (--mCount <= 0) mAllArrived.notify_all();
    return mAllArrived.wait_for(lock, 10s, [this] { return mCount <= 0; });
  }

private:
  std::mutex mMutex;
  std::condition_variable mAllArrived;
  int mCount;
};

struct Numbered {
  int mId;
};

// Records, per worker copy, which jobs it ran in which order; the reduction
// gathers the copies' records into the caller's solver.
class RecordingSolver;
struct GatherRecords {
  void operator()(RecordingSolver& into, const RecordingSolver& copy) const;
};

class RecordingSolver
    : public ConcurrentPool::RecursiveSolverInterface<Numbered, GatherRecords, RecordingSolver> {
public:
  explicit RecordingSolver(Latch* firstJobs) : mFirstJobs(firstJobs) {}

  void processJob(Numbered* job, std::vector<Numbered*>&) {
    // Every worker holds its first job until all have taken their first
    // batch, so the batches do not depend on how fast the threads start.
    if (mRun.empty() && mFirstJobs) {
      EXPECT_TRUE(mFirstJobs->arriveAndWait());
    }
    mRun.push_back(job->mId);
  }

  std::vector<int> mRun;
  std::vector<std::vector<int>> mRunsOfCopies;

private:
  Latch* mFirstJobs;
};

void GatherRecords::operator()(RecordingSolver& into, const RecordingSolver& copy) const {
  into.mRunsOfCopies.push_back(copy.mRun);
}

std::vector<Numbered*> numberedJobs(int count) {
  std::vector<Numbered*> jobs;
  for (int i = 0; i < count; ++i) jobs.push_back(new Numbered{i});
  return jobs;
}

std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i < to; ++i) out.push_back(i);
  return out;
}

TEST(ConcurrentPoolTest, WorkersTakeTheirFairShareFromTheBack) {
  const struct {
    std::uint64_t maxBatch;
    std::vector<std::vector<int>> firstBatches;
  } cases[] = {
      // 100 queued, none in flight, 4 workers: 25 each, the last 25 first.
      {0, {range(75, 100), range(50, 75), range(25, 50), range(0, 25)}},
      {8, {range(92, 100), range(84, 92), range(76, 84), range(68, 76)}},
  };
  ConcurrentPool pool(4);
  for (const auto& c : cases) {
    Latch firstJobs(4);
    RecordingSolver solver(&firstJobs);
    std::vector<Numbered*> jobs = numberedJobs(100);
    EXPECT_TRUE(pool.run(jobs, solver, c.maxBatch));
    EXPECT_TRUE(jobs.empty());
    ASSERT_EQ(solver.mRunsOfCopies.size(), 4u);

    std::vector<std::vector<int>> firstBatches;
    std::vector<int> all;
    for (const std::vector<int>& run : solver.mRunsOfCopies) {
      const std::size_t batch = c.firstBatches[0].size();
      ASSERT_GE(run.size(), batch);
      firstBatches.emplace_back(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(batch));
      all.insert(all.end(), run.begin(), run.end());
    }
    std::sort(firstBatches.begin(), firstBatches.end(),
              [](const auto& a, const auto& b) { return a.front() > b.front(); });
    EXPECT_EQ(firstBatches, c.firstBatches) << "max batch " << c.maxBatch;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, range(0, 100));
  }
}

TEST(ConcurrentPoolTest, ZeroWorkersMeansOneAndAnEmptyRunSucceeds) {
  ConcurrentPool pool(0);
  EXPECT_EQ(pool.getWorkerCount(), 1u);
  RecordingSolver solver(nullptr);
  std::vector<Numbered*> none;
  EXPECT_TRUE(pool.run(none, solver, 64));
  ASSERT_EQ(solver.mRunsOfCopies.size(), 1u);
  EXPECT_TRUE(solver.mRunsOfCopies[0].empty());
}

// A complete binary tree of jobs, grown by the jobs themselves: node k
// emits 2k+1 and 2k+2.
class TreeSolver
    : public ConcurrentPool::RecursiveSolverInterface<Numbered, qz::concurrentImpl::ReduceDummy,
                                                      TreeSolver> {
public:
  TreeSolver(std::vector<std::atomic<std::uint8_t>>* visits) : mVisits(visits) {}
  void processJob(Numbered* job, std::vector<Numbered*>& emitted) {
    (*mVisits)[static_cast<std::size_t>(job->mId)].fetch_add(1, std::memory_order_relaxed);
    for (int child : {2 * job->mId + 1, 2 * job->mId + 2})
      if (child < static_cast<int>(mVisits->size())) emitted.push_back(new Numbered{child});
  }

private:
  std::vector<std::atomic<std::uint8_t>>* mVisits;
};

TEST(ConcurrentPoolTest, AMillionJobsRunExactlyOnceEach) {
  constexpr std::size_t kJobs = 1000000;
  ConcurrentPool& pool = qz::concurrent::GetConcurrentPool();

  // Handed over as one list, through the map layer.
  {
    std::vector<int> inputs(kJobs);
    for (std::size_t i = 0; i < kJobs; ++i) inputs[i] = static_cast<int>(i);
    std::vector<int> results(kJobs, -1);
    std::vector<qz::concurrentImpl::MapFunctorJob<int, int>*> jobs;
    jobs.reserve(kJobs);
    for (std::size_t i = 0; i < kJobs; ++i)
      jobs.push_back(new qz::concurrentImpl::MapFunctorJob<int, int>{&inputs[i], &results[i]});
    auto twice = [](const int& in, int& out) { out = out == -1 ? 2 * in : -2; };
    qz::concurrentImpl::MapFunctor<int, int, decltype(twice)> map(twice);
    EXPECT_TRUE(pool.run(jobs, map, 64));
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < kJobs; ++i) wrong += results[i] != 2 * static_cast<int>(i);
    EXPECT_EQ(wrong, 0u);
  }

  // Grown by the jobs from a single root.
  {
    std::vector<std::atomic<std::uint8_t>> visits(kJobs);
    TreeSolver solver(&visits);
    std::vector<Numbered*> root{new Numbered{0}};
    EXPECT_TRUE(pool.run(root, solver, 64));
    std::size_t wrong = 0;
    for (const auto& v : visits) wrong += v.load() != 1;
    EXPECT_EQ(wrong, 0u);
  }
}

// Counts the jobs of one of two operations that run at this moment.
class OverlapSolver
    : public ConcurrentPool::RecursiveSolverInterface<Numbered, qz::concurrentImpl::ReduceDummy,
                                                      OverlapSolver> {
public:
  OverlapSolver(std::atomic<int>* mine, std::atomic<int>* other, std::atomic<int>* overlaps)
      : mMine(mine), mOther(other), mOverlaps(overlaps) {}
  void processJob(Numbered*, std::vector<Numbered*>&) {
    mMine->fetch_add(1);
    if (mOther->load() != 0) mOverlaps->fetch_add(1);
    std::this_thread::sleep_for(200us);
    mMine->fetch_sub(1);
  }

private:
  std::atomic<int>* mMine;
  std::atomic<int>* mOther;
  std::atomic<int>* mOverlaps;
};

TEST(ConcurrentPoolTest, TwoCallersRunOneAfterTheOther) {
  ConcurrentPool pool(4);
  std::atomic<int> runningA{0}, runningB{0}, overlaps{0};
  const auto caller = [&pool, &overlaps](std::atomic<int>* mine, std::atomic<int>* other) {
    OverlapSolver solver(mine, other, &overlaps);
    for (int round = 0; round < 5; ++round) {
      std::vector<Numbered*> jobs = numberedJobs(40);
      EXPECT_TRUE(pool.run(jobs, solver, 4));
    }
  };
  auto a = std::async(std::launch::async, caller, &runningA, &runningB);
  auto b = std::async(std::launch::async, caller, &runningB, &runningA);
  ASSERT_EQ(a.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(b.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(overlaps.load(), 0);
}

// Each outer job runs a map of its own on the pool that runs it.
class NestingSolver
    : public ConcurrentPool::RecursiveSolverInterface<Numbered, qz::concurrentImpl::ReduceDummy,
                                                      NestingSolver> {
public:
  NestingSolver(ConcurrentPool* pool, std::atomic<int>* innerJobs)
      : mPool(pool), mInnerJobs(innerJobs) {}
  void processJob(Numbered*, std::vector<Numbered*>&) {
    auto count = [this](const int&, qz::concurrentImpl::IgnoreResultFunctor& out) {
      mInnerJobs->fetch_add(1);
      out = 1;
    };
    std::vector<int> inputs(100);
    std::vector<qz::concurrentImpl::IgnoreResultFunctor> results(100);
    using tJob = qz::concurrentImpl::MapFunctorJob<int, qz::concurrentImpl::IgnoreResultFunctor>;
    std::vector<tJob*> jobs;
    for (std::size_t i = 0; i < inputs.size(); ++i)
      jobs.push_back(new tJob{&inputs[i], &results[i]});
    qz::concurrentImpl::MapFunctor<int, qz::concurrentImpl::IgnoreResultFunctor, decltype(count)>
        inner(count);
    EXPECT_TRUE(mPool->run(jobs, inner, 8));
  }

private:
  ConcurrentPool* mPool;
  std::atomic<int>* mInnerJobs;
};

TEST(ConcurrentPoolTest, AMapStartedFromInsideAJobRunsOnThatWorker) {
  ConcurrentPool pool(3);
  std::atomic<int> innerJobs{0};
  auto outer = std::async(std::launch::async, [&pool, &innerJobs] {
    NestingSolver solver(&pool, &innerJobs);
    std::vector<Numbered*> jobs = numberedJobs(12);
    return pool.run(jobs, solver, 1);
  });
  if (outer.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "a map started inside a job never ended";
    std::_Exit(1); // the pool's threads are stuck; nothing can be cleaned up
  }
  EXPECT_TRUE(outer.get());
  EXPECT_EQ(innerJobs.load(), 12 * 100);
}

// Sums the values of its jobs. A caller's copy of it is a solver of its own:
// with the original it runs at once on two pools, or nested in one of the
// original's jobs, and each sums exactly its own jobs.
struct Valued {
  std::int64_t mValue;
  bool mNest;
};

class SummingSolver;
struct GatherSums {
  void operator()(SummingSolver& into, const SummingSolver& copy) const;
};

class SummingSolver
    : public ConcurrentPool::RecursiveSolverInterface<Valued, GatherSums, SummingSolver> {
public:
  SummingSolver(Latch* together, ConcurrentPool* nestOn) : mTogether(together), mNestOn(nestOn) {}

  void processJob(Valued* job, std::vector<Valued*>&) {
    // Every worker copy of both operations holds its first job until all
    // have one: the two operations are then surely in flight together.
    if (mTogether && !mArrived) {
      mArrived = true;
      EXPECT_TRUE(mTogether->arriveAndWait());
    }
    if (job->mNest && mNestOn) {
      SummingSolver inner(*this);
      inner.mSum = 0;
      inner.mCount = 0;
      inner.mNestOn = nullptr;
      std::vector<Valued*> jobs = valuedJobs(1001, 2000, -1);
      EXPECT_TRUE(mNestOn->run(jobs, inner, 8));
      mInnerSum += inner.mSum;
      mInnerCount += inner.mCount;
    }
    mSum += job->mValue;
    ++mCount;
  }

  // Jobs with the values from..to; the one with value nest runs a copy.
  static std::vector<Valued*> valuedJobs(std::int64_t from, std::int64_t to, std::int64_t nest) {
    std::vector<Valued*> jobs;
    for (std::int64_t v = from; v <= to; ++v) jobs.push_back(new Valued{v, v == nest});
    return jobs;
  }

  std::int64_t mSum = 0, mCount = 0, mInnerSum = 0, mInnerCount = 0;

private:
  Latch* mTogether;
  ConcurrentPool* mNestOn;
  bool mArrived = false;
};

void GatherSums::operator()(SummingSolver& into, const SummingSolver& copy) const {
  into.mSum += copy.mSum;
  into.mCount += copy.mCount;
  into.mInnerSum += copy.mInnerSum;
  into.mInnerCount += copy.mInnerCount;
}

// Runs the call on a thread of its own; a call that never returns ends the
// test program, whose pools are then stuck for good.
template <class tCall> auto withinTimeLimit(tCall call) {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "a run did not return within 20 s";
    std::_Exit(1);
  }
  return result.get();
}

TEST(ConcurrentPoolTest, ASolverAndItsCopyRunAtOnceOnTwoPools) {
  ConcurrentPool first(3), second(3);
  Latch together(6);
  SummingSolver original(&together, nullptr);
  SummingSolver copy(original);
  auto runOn = [](ConcurrentPool& pool, SummingSolver& solver, std::int64_t from) {
    return [&pool, &solver, from] {
      std::vector<Valued*> jobs = SummingSolver::valuedJobs(from, from + 999, -1);
      return pool.run(jobs, solver, 8);
    };
  };
  auto other = std::async(std::launch::async, runOn(second, copy, 1001));
  EXPECT_TRUE(withinTimeLimit(runOn(first, original, 1)));
  if (other.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the copy's run did not return within 20 s";
    std::_Exit(1);
  }
  EXPECT_TRUE(other.get());
  EXPECT_EQ(original.mCount, 1000);
  EXPECT_EQ(original.mSum, 1000 * 1001 / 2);
  EXPECT_EQ(copy.mCount, 1000);
  EXPECT_EQ(copy.mSum, 1000 * 1001 / 2 + 1000 * 1000);
}

TEST(ConcurrentPoolTest, ACopyRunsNestedInAJobOfTheOriginalOnAnotherPool) {
  ConcurrentPool outer(3), inner(3);
  SummingSolver original(nullptr, &inner);
  EXPECT_TRUE(withinTimeLimit([&] {
    std::vector<Valued*> jobs = SummingSolver::valuedJobs(1, 1000, 500);
    return outer.run(jobs, original, 8);
  }));
  EXPECT_EQ(original.mCount, 1000);
  EXPECT_EQ(original.mSum, 1000 * 1001 / 2);
  EXPECT_EQ(original.mInnerCount, 1000);
  EXPECT_EQ(original.mInnerSum, 1000 * 1001 / 2 + 1000 * 1000);
}

// Stops the operation from its third job on.
struct Counted {
  explicit Counted(std::atomic<int>* alive) : mAlive(alive) { mAlive->fetch_add(1); }
  ~Counted() { mAlive->fetch_sub(1); }
  std::atomic<int>* mAlive;
};

class StoppingSolver
    : public ConcurrentPool::RecursiveSolverInterface<Counted, qz::concurrentImpl::ReduceDummy,
                                                      StoppingSolver> {
public:
  explicit StoppingSolver(std::atomic<int>* processed) : mProcessed(processed) {}
  void processJob(Counted*, std::vector<Counted*>&) {
    if (mProcessed->fetch_add(1) >= 2) requestStop();
  }

private:
  std::atomic<int>* mProcessed;
};

TEST(ConcurrentPoolTest, AStoppedOperationDeletesWhatIsLeftUnrun) {
  ConcurrentPool pool(2);
  std::atomic<int> alive{0}, processed{0};
  std::vector<Counted*> jobs;
  for (int i = 0; i < 1000; ++i) jobs.push_back(new Counted(&alive));
  StoppingSolver solver(&processed);
  EXPECT_FALSE(pool.run(jobs, solver, 1));
  EXPECT_EQ(alive.load(), 0);
  EXPECT_LT(processed.load(), 1000);

  // The pool and the solver are ready for the next operation.
  processed = -1000000;
  for (int i = 0; i < 10; ++i) jobs.push_back(new Counted(&alive));
  EXPECT_TRUE(pool.run(jobs, solver, 1));
  EXPECT_EQ(processed.load(), -1000000 + 10);
}

} // namespace
