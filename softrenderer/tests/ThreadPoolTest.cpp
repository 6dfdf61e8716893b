#include <qzSoftwareRenderer/srThreadPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

struct tRecord {
  std::vector<std::atomic<int>> runs;
  std::vector<std::atomic<int>> threadOf;
  std::atomic<int> calls{0};
  explicit tRecord(std::size_t jobs) : runs(jobs), threadOf(jobs) {}
};

struct tCountingFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const {
    auto& record = *static_cast<tRecord*>(data);
    record.calls.fetch_add(1);
    if (job < record.runs.size()) {
      record.runs[job].fetch_add(1);
      record.threadOf[job].store(int(thread));
    }
  }
};

using tPool = sr::srThreadPool<tCountingFunctor>;

std::uint32_t counterValue(tPool& pool) {
  std::uint32_t value = 0;
  pool.editCounter().getValue(value);
  return value;
}

TEST(ThreadPool, EveryJobRunsOnceAndTheCounterEndsAtJobsPlusThreads) {
  struct Case {
    std::uint32_t threads, jobs;
  };
  for (const Case& c : {Case{4, 10}, Case{4, 0}, Case{1, 7}, Case{15, 3}, Case{8, 200}}) {
    tPool pool(tCountingFunctor(), c.threads);
    tRecord record(c.jobs);
    pool.setJobsData(c.jobs, &record);
    pool.start();
    EXPECT_EQ(record.calls.load(), int(c.jobs)) << c.threads << " threads, " << c.jobs << " jobs";
    for (std::uint32_t j = 0; j < c.jobs; ++j) {
      EXPECT_EQ(record.runs[j].load(), 1) << "job " << j;
      EXPECT_LT(record.threadOf[j].load(), int(c.threads));
    }
    EXPECT_EQ(counterValue(pool), c.jobs + c.threads);
  }
}

TEST(ThreadPool, NoThreadsRunNothing) {
  tPool pool(tCountingFunctor(), 3);
  pool.setNoThreads(0);
  tRecord record(5);
  pool.setJobsData(5, &record);
  pool.start();
  EXPECT_EQ(record.calls.load(), 0);
  EXPECT_EQ(counterValue(pool), 0u);
}

// Parked workers must see each batch's data, run it once, and end cleanly
// when the pool is resized or destroyed between batches.
TEST(ThreadPool, RepeatedBatchesAndResizesKeepEachJobOnce) {
  tPool pool(tCountingFunctor(), 2);
  for (int round = 0; round < 300; ++round) {
    if (round % 50 == 0) pool.setNoThreads(std::uint32_t(1 + round / 50 * 3));
    const std::uint32_t jobs = std::uint32_t(round % 41);
    tRecord record(jobs);
    pool.setJobsData(jobs, &record);
    pool.start();
    ASSERT_EQ(record.calls.load(), int(jobs)) << "round " << round;
    for (std::uint32_t j = 0; j < jobs; ++j) ASSERT_EQ(record.runs[j].load(), 1) << "round " << round;
    ASSERT_EQ(counterValue(pool), jobs + pool.getNoThreads());
  }
}

// More workers than cores and one job per batch: most workers are still
// asleep when the job is done, so the owner takes their part of the batch;
// none of them may run into the next batch.
TEST(ThreadPool, LateWorkersNeitherHoldNorJoinTheNextBatch) {
  tPool pool(tCountingFunctor(), 32);
  for (int round = 0; round < 200; ++round) {
    tRecord record(1);
    pool.setJobsData(1, &record);
    pool.start();
    ASSERT_EQ(record.calls.load(), 1) << "round " << round;
    ASSERT_EQ(counterValue(pool), 33u) << "round " << round;
  }
}

struct tExclusiveRecord {
  std::atomic<int> busy[16] = {};
  std::atomic<int> overlaps{0};
  std::atomic<int> calls{0};
};

struct tExclusiveFunctor {
  void operator()(std::uint32_t, std::uint32_t thread, void* data) const {
    auto& record = *static_cast<tExclusiveRecord*>(data);
    if (record.busy[thread].exchange(1)) record.overlaps.fetch_add(1);
    std::this_thread::yield(); // long enough for another job to collide
    record.busy[thread].store(0);
    record.calls.fetch_add(1);
  }
};

// Scratch memory is chosen by thread index: two jobs must never run at once
// under one index, also when the owner runs a late worker's part.
TEST(ThreadPool, AThreadIndexRunsOneJobAtATime) {
  sr::srThreadPool<tExclusiveFunctor> pool(tExclusiveFunctor(), 16);
  tExclusiveRecord record;
  for (int round = 0; round < 100; ++round) {
    pool.setJobsData(64, &record);
    pool.start();
  }
  EXPECT_EQ(record.overlaps.load(), 0);
  EXPECT_EQ(record.calls.load(), 6400);
}

struct tPlainWriteFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const {
    // Plain, unsynchronised writes: the pool's hand-over must order them
    // before the owner reads them (ThreadSanitizer checks this).
    auto& words = *static_cast<std::vector<std::uint32_t>*>(data);
    words[job] = job * 3 + 1 + thread * 0;
  }
};

TEST(ThreadPool, WritesOfTheJobsAreVisibleAfterStart) {
  sr::srThreadPool<tPlainWriteFunctor> pool(tPlainWriteFunctor(), 6);
  std::vector<std::uint32_t> words(64);
  for (int round = 0; round < 200; ++round) {
    std::fill(words.begin(), words.end(), 0u);
    pool.setJobsData(64, &words);
    pool.start();
    for (std::uint32_t j = 0; j < 64; ++j) ASSERT_EQ(words[j], j * 3 + 1) << "round " << round;
  }
}

struct tRendezvousRecord {
  std::uint32_t jobs = 0;
  std::atomic<std::uint32_t> begun{0};
  std::atomic<int> missed{0};
};

struct tRendezvousFunctor {
  // Waits, a few seconds at most, until every job of the batch has begun:
  // the batch passes only when as many threads run it at once.
  void operator()(std::uint32_t, std::uint32_t, void* data) const {
    auto& record = *static_cast<tRendezvousRecord*>(data);
    record.begun.fetch_add(1);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (record.begun.load() < record.jobs && record.missed.load() == 0) {
      if (std::chrono::steady_clock::now() > giveUp) record.missed.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
};

// Between frames the workers go to sleep; each batch must wake them, since
// the owner stands in for one worker at most while jobs remain. The pool is
// then destroyed while its workers sleep.
TEST(ThreadPool, SleepingWorkersWakeForEachBatchAndEndOnDestruction) {
  constexpr std::uint32_t kThreads = 4;
  sr::srThreadPool<tRendezvousFunctor> pool(tRendezvousFunctor(), kThreads);
  for (int round = 0; round < 20; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // well past the workers' spin
    tRendezvousRecord record;
    record.jobs = kThreads;
    pool.setJobsData(kThreads, &record);
    pool.start();
    ASSERT_EQ(record.missed.load(), 0) << "round " << round << ": a worker did not wake";
    ASSERT_EQ(record.begun.load(), kThreads);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace
