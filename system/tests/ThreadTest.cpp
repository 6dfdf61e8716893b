/*
 * Checks the life of a thread object from creation to joining and restarting, and the updater that
 * calls registered functions periodically on a thread of its own. Threads under test either wait
 * for a flag or write to a shared log, while the test polls with a deadline so that a fault ends
 * in a failed check and not in a hang. Time limits are set well apart from the delay they must
 * rule out. Data passed to callbacks is declared before the updater and so outlives it.
 */
#include <qzSystem/qzThread.h>
#include <qzSystem/qzThreadPeriodicalUpdater.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs until told to stop (bounded, so a broken test cannot hang), counting
// its starts and recording the name the platform shows for it.
class GateThread : public qz::qzThread {
public:
  std::atomic<bool> release{false};
  std::atomic<int> starts{0};
  // A plain string written by the thread, so it may be read only after the join.
  std::string platformName;

protected:
  void run() override {
    ++starts;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    platformName = name;
    const auto deadline = Clock::now() + 10s;
    while (!release && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  }
};

// Running and finished are not opposites. Finished means that there is no thread left to join, so
// a new object is finished, and between the return of run and the join both answers are false.
TEST(Thread, LifeCycleFromCreatedToJoinedAndAgain) {
  GateThread thread;
  EXPECT_FALSE(thread.isRunning());
  EXPECT_TRUE(thread.isFinished());
  EXPECT_EQ(thread.getThreadId(), "InvalidThread");
  EXPECT_FALSE(thread.waitThread(0)) << "never started";

  thread.startThread("Worker");
  thread.startThread("Second"); // a thread exists: nothing happens
  EXPECT_TRUE(thread.isRunning());
  EXPECT_FALSE(thread.isFinished());
  const std::string id = thread.getThreadId();
  EXPECT_NE(id, "InvalidThread");
  EXPECT_NE(id, qz::qzThread::CurrentThreadId());
  EXPECT_EQ(thread.getThreadName(), "Worker " + id);

  // A limit of 0 asks once and returns; it must not block on a thread that is still held.
  const auto start = Clock::now();
  EXPECT_FALSE(thread.waitThread(0));
  EXPECT_LT(Clock::now() - start, 1s);

  thread.release = true;
  const auto deadline = Clock::now() + 10s;
  while (thread.isRunning() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(thread.isRunning());
  EXPECT_FALSE(thread.isFinished()) << "returned but not joined";
  EXPECT_TRUE(thread.waitThread(0));
  EXPECT_TRUE(thread.isFinished());
  // Still one start, so the second startThread was ignored and did not queue another run.
  EXPECT_EQ(thread.starts.load(), 1);
  // Linux keeps at most 15 characters of a thread name plus the terminating zero, so the longer
  // name arrives cut.
  EXPECT_EQ(thread.platformName, ("Worker " + id).substr(0, 15));

  // The flag is still set from the first run; without the reset the second run would return at
  // once.
  thread.release = false;
  thread.startThread(nullptr);
  thread.release = true;
  EXPECT_TRUE(thread.waitThread(qz::qzThread::kInfinite));
  EXPECT_EQ(thread.starts.load(), 2);
}

TEST(Thread, UnnamedThreadCarriesItsDynamicTypeName) {
  qz::qzThreadPeriodicalUpdater updater(5);
  const std::string name = updater.getThreadName();
  EXPECT_EQ(name, "qz::qzThreadPeriodicalUpdater " + updater.getThreadId());
}

TEST(Thread, WaitWithLimitPollsAndGivesUp) {
  GateThread thread;
  thread.startThread("Slow");
  const auto start = Clock::now();
  // The thread is still held, so the wait has to use up its whole 40 ms before it gives up.
  EXPECT_FALSE(thread.waitThread(40));
  EXPECT_GE(Clock::now() - start, 40ms);
  thread.release = true;
  EXPECT_TRUE(thread.waitThread(10000));
}

TEST(Thread, JoiningItselfIsRefused) {
  class SelfJoin : public qz::qzThread {
  public:
    std::atomic<int> outcome{0}; // 1 refused, 2 joined
  protected:
    void run() override {
      // A thread waiting for its own end would never wake. The outcome goes through a flag because
      // the test cannot join a thread that may be stuck; it polls instead.
      try {
        waitThread(kInfinite);
        outcome = 2;
      } catch (const std::system_error&) {
        outcome = 1;
      }
    }
  } thread;
  thread.startThread("SelfJoin");
  const auto deadline = Clock::now() + 10s;
  while (thread.outcome == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(thread.outcome.load(), 1);
}

TEST(Thread, SleepsRoundMicrosecondsDown) {
  const auto start = Clock::now();
  // 999 microseconds become 0 ms. Real sleeps would add up to about 100 ms, twice the limit
  // checked below.
  for (int i = 0; i < 100; ++i) qz::qzThread::usleep(999);
  EXPECT_LT(Clock::now() - start, 50ms) << "usleep below 1000 must not sleep";
  const auto before = Clock::now();
  qz::qzThread::msleep(20);
  EXPECT_GE(Clock::now() - before, 20ms);
}

// Written by the updater's thread and read by the test, so each access takes the mutex.
struct CallLog {
  std::mutex mutex;
  std::vector<std::pair<int, Clock::time_point>> calls;

  void add(int who) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.emplace_back(who, Clock::now());
  }
  std::size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
  // Must not be called with the mutex held: size takes it too, and std::mutex cannot be locked
  // twice by one thread. The last check counts again, so calls arriving right at the deadline
  // still count.
  bool waitFor(std::size_t count) {
    const auto deadline = Clock::now() + 10s;
    while (size() < count && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return size() >= count;
  }
};

struct Tagged {
  CallLog* log;
  int tag;
};
// The pointer must be a Tagged that lives for as long as the callback is registered.
void record(void* data) {
  auto* tagged = static_cast<Tagged*>(data);
  tagged->log->add(tagged->tag);
}

TEST(PeriodicalUpdater, CallsInOrderAtOnceThenEverySecond) {
  CallLog log;
  Tagged first{&log, 1}, second{&log, 2};
  {
    qz::qzThreadPeriodicalUpdater updater(0); // taken as one second
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(log.size(), 0u) << "an empty updater sleeps";
    const auto added = Clock::now();
    updater.addCallback(&record, &first);
    updater.addCallback(&record, &second);
    updater.addCallback(&record, &first); // duplicates are called twice
    // Three calls are sure because the round after the last addition alone makes 1, 2, 1; rounds
    // run for the earlier additions may add more.
    ASSERT_TRUE(log.waitFor(3));
    {
      std::lock_guard<std::mutex> lock(log.mutex);
      EXPECT_LT(log.calls[0].second - added, 500ms) << "adding runs a round at once";
    }

    // Each addition ran a round; the next one comes a period after the last.
    std::this_thread::sleep_for(50ms);
    // Taken after the rounds caused by the additions have settled, so the next three calls belong
    // to a periodic round.
    const std::size_t before = log.size();
    ASSERT_TRUE(log.waitFor(before + 3));
    // Declared after the updater and so released before it is destroyed, which lets a callback
    // still running then write to the log.
    std::lock_guard<std::mutex> lock(log.mutex);
    const auto& calls = log.calls;
    const std::size_t n = calls.size();
    EXPECT_EQ(calls[n - 3].first, 1);
    EXPECT_EQ(calls[n - 2].first, 2);
    EXPECT_EQ(calls[n - 1].first, 1);
    // Compares the last call of the immediate rounds with the first call of the periodic one. 900
    // ms leaves some slack below the one-second period.
    EXPECT_GE(calls[n - 3].second - calls[before - 1].second, 900ms);
  }
}

TEST(PeriodicalUpdater, CallbackAddedRightAfterConstructionRunsAtOnce) {
  // The updater's thread has not reached its wait yet when the callback comes.
  CallLog log;
  Tagged tagged{&log, 1};
  qz::qzThreadPeriodicalUpdater updater(5);
  const auto added = Clock::now();
  updater.addCallback(&record, &tagged);
  ASSERT_TRUE(log.waitFor(1));
  std::lock_guard<std::mutex> lock(log.mutex);
  // 2 s lies well below the period of 5 s, so a missed wake-up shows even on a slow machine.
  EXPECT_LT(log.calls[0].second - added, 2s) << "the first round waited for the period";
}

TEST(PeriodicalUpdater, RemovedCallbackIsNotCalledAgain) {
  CallLog log;
  Tagged kept{&log, 1}, removed{&log, 2};
  qz::qzThreadPeriodicalUpdater updater(1);
  updater.addCallback(&record, &removed);
  ASSERT_TRUE(log.waitFor(1));
  updater.removeCallback(&record, &removed);
  updater.removeCallback(&record, &removed); // not there any more: nothing
  // Counted after the removal has returned, so every entry from this index on was made later and
  // must not carry tag 2.
  const std::size_t afterRemoval = log.size();
  // Adding a callback starts a round at once, which would also call the removed one if it were
  // still listed.
  updater.addCallback(&record, &kept);
  ASSERT_TRUE(log.waitFor(afterRemoval + 1));
  std::lock_guard<std::mutex> lock(log.mutex);
  for (std::size_t i = afterRemoval; i < log.calls.size(); ++i) EXPECT_EQ(log.calls[i].first, 1);
}

} // namespace
