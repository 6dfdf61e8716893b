#include <qzInverseKinematicsLib/qzMiniThreadPool.h>
#include <qzInverseKinematicsLib/qzThreadSafeCounter.h>

#include <qzSystem/qzProgressNotifier.h>
#include <qzSystem/qzProgressNotifierThreadSafeProxy.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

/// What the jobs of one run saw: calls per job index, the largest thread
/// index and how often the counter was read.
struct Record {
  explicit Record(std::size_t jobs) : calls(jobs) {}
  std::vector<std::atomic<int>> calls;
  std::atomic<std::uint32_t> largestThread{0};
};

struct CountingFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const {
    Record& record = *static_cast<Record*>(data);
    ++record.calls[job];
    std::uint32_t seen = record.largestThread.load();
    while (thread > seen && !record.largestThread.compare_exchange_weak(seen, thread)) {
    }
  }
};

/// A notifier shared by the pool's threads, read back after the run.
struct Progress {
  qz::qzProgressNotifier notifier;
  qz::qzProgressNotifierThreadSafeProxy proxy{&notifier};
  std::pair<double, double> read() {
    double progress = 0.0, maximum = 0.0;
    proxy.getCurrentStepProgress(progress, maximum);
    return {progress, maximum};
  }
};

TEST(qzThreadSafeCounter, PostIncrements) {
  qzThreadSafeCounter counter(7);
  std::uint32_t a = 0, b = 0, now = 0;
  counter.getAndIncrementValue(a);
  counter.getAndIncrementValue(b);
  counter.getValue(now);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 8u);
  EXPECT_EQ(now, 9u);
  counter.setValue(0);
  counter.getValue(now);
  EXPECT_EQ(now, 0u);
}

TEST(qzMiniThreadPool, RunsEveryJobOnceAndReportsEachToTheNotifier) {
  Record record(10);
  Progress progress;
  qzMiniThreadPool<CountingFunctor> pool(CountingFunctor(), 4, &progress.proxy);
  pool.setJobsData(10, &record);
  EXPECT_EQ(progress.read(), std::pair(0.0, 10.0));
  pool.start();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(record.calls[std::size_t(i)].load(), 1) << i;
  EXPECT_LT(record.largestThread.load(), 4u);
  EXPECT_EQ(progress.read(), std::pair(10.0, 10.0));

  // The counter starts again from 0 on every start.
  pool.start();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(record.calls[std::size_t(i)].load(), 2) << i;

  // Fewer threads, new jobs data.
  Record other(3);
  pool.setNoThreads(1);
  pool.setJobsData(3, &other);
  pool.start();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(other.calls[std::size_t(i)].load(), 1) << i;
  EXPECT_EQ(other.largestThread.load(), 0u);
}

TEST(qzMiniThreadPool, NoThreadsOrNoJobsRunNothing) {
  Record record(5);
  qzMiniThreadPool<CountingFunctor> idle(CountingFunctor(), 0, nullptr);
  idle.setJobsData(5, &record);
  idle.start();
  qzMiniThreadPool<CountingFunctor> empty(CountingFunctor(), 3, nullptr);
  empty.setJobsData(0, &record);
  empty.start();
  for (const std::atomic<int>& calls : record.calls) EXPECT_EQ(calls.load(), 0);
}

TEST(qzMiniThreadPool, JobCountReachesTheNotifierInSinglePrecision) {
  Progress progress;
  qzMiniThreadPool<CountingFunctor> pool(CountingFunctor(), 0, &progress.proxy);
  pool.setJobsData(16777217u, nullptr);
  EXPECT_EQ(progress.read().second, 16777216.0);
}

// Many short jobs on more threads than cores: a stress of the job loop for
// the thread sanitizer (each job index must still run exactly once).
TEST(qzMiniThreadPool, ManyShortJobsOnManyThreads) {
  constexpr std::uint32_t kJobs = 20000;
  Record record(kJobs);
  Progress progress;
  qzMiniThreadPool<CountingFunctor> pool(CountingFunctor(), 16, &progress.proxy);
  pool.setJobsData(kJobs, &record);
  for (int run = 1; run <= 3; ++run) {
    pool.start();
    for (std::uint32_t i = 0; i < kJobs; ++i) ASSERT_EQ(record.calls[i].load(), run) << i;
  }
  EXPECT_LT(record.largestThread.load(), 16u);
}

} // namespace
