#include <qzSoftwareRenderer/srThreadPool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// What the scheduler says of the calling thread.
struct tSchedState {
  std::uint32_t policy = 0;
  std::uint64_t flags = 0;
  int nice = 0;
  std::uint64_t slice = 0; // the runtime field: a fair thread's slice
};

tSchedState schedState() {
  struct {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
  } attributes;
  std::memset(&attributes, 0, sizeof attributes);
  if (syscall(SYS_sched_getattr, 0, &attributes, unsigned(sizeof attributes), 0u) != 0) return {};
  return {attributes.policy, attributes.flags, attributes.nice, attributes.runtime};
}

struct tSchedRecord {
  std::vector<tSchedState> ofJob;
};

struct tSchedFunctor {
  void operator()(std::uint32_t job, std::uint32_t, void* data) const {
    static_cast<tSchedRecord*>(data)->ofJob[job] = schedState();
  }
};

// The pool's threads ask for short slices, and nothing else of how the
// scheduler treats them changes: a pool started by a niced or idle-class
// thread runs its jobs as that thread ran, and leaves it so (a thread whose
// children must not inherit its scheduling keeps that flag).
TEST(ThreadPool, ItsThreadsGetShortSlicesAndKeepTheirPolicyAndNiceValue) {
  struct Case {
    const char* name;
    int policy;
    int niceRaise; // over the test program's own: lowering it needs privilege
    bool resetOnFork;
  };
  const Case cases[] = {{"other, nice raised by 7", SCHED_OTHER, 7, false},
                        {"batch, nice raised by 3", SCHED_BATCH, 3, false},
                        {"idle", SCHED_IDLE, 0, false},
                        {"other, reset on fork", SCHED_OTHER, 0, true}};
  for (const Case& c : cases) {
    tSchedState owner, before;
    tSchedRecord record;
    record.ofJob.resize(64);
    bool supported = false;
    // A thread of its own, so that the test program's thread keeps its
    // attributes.
    std::thread([&] {
      sched_param parameter{};
      ASSERT_EQ(sched_setscheduler(0, c.policy | (c.resetOnFork ? SCHED_RESET_ON_FORK : 0), &parameter), 0) << c.name;
      const int nice = std::min(getpriority(PRIO_PROCESS, 0) + c.niceRaise, 19);
      ASSERT_EQ(setpriority(PRIO_PROCESS, 0, nice), 0) << c.name;
      before = schedState();
      std::thread probe([&] {
        sr::srThreadPoolGate::shortenTimeSlice();
        supported = schedState().slice == sr::srThreadPoolGate::kTimeSliceNs;
      });
      probe.join();
      sr::srThreadPool<tSchedFunctor> pool(tSchedFunctor(), 4);
      pool.setJobsData(64, &record);
      pool.start();
      owner = schedState();
    }).join();
    ASSERT_EQ(before.policy, std::uint32_t(c.policy)) << c.name;
    EXPECT_EQ(owner.policy, before.policy) << c.name;
    EXPECT_EQ(owner.nice, before.nice) << c.name;
    EXPECT_EQ(owner.flags, before.flags) << c.name;
    const bool fair = c.policy != SCHED_IDLE;
    if (fair && supported) EXPECT_EQ(owner.slice, sr::srThreadPoolGate::kTimeSliceNs) << c.name;
    if (!fair) EXPECT_EQ(owner.slice, before.slice) << c.name;
    for (std::size_t job = 0; job < record.ofJob.size(); ++job) {
      const tSchedState& s = record.ofJob[job];
      EXPECT_EQ(s.policy, before.policy) << c.name << ", job " << job;
      EXPECT_EQ(s.nice, before.nice) << c.name << ", job " << job;
      if (fair && supported) EXPECT_EQ(s.slice, sr::srThreadPoolGate::kTimeSliceNs) << c.name << ", job " << job;
    }
  }
}

} // namespace
