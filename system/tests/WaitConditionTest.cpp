/*
 * Runs one set of tests against both implementations of the wait condition, and against the
 * semaphore. The fixture switches a process-wide choice before each test body creates its objects
 * and puts the former choice back afterwards. The tests park threads in a wait, change shared
 * values under the mutex, wake, and check through futures who returned and why. The last test
 * stands outside the fixture and looks at the choice that full initialisation made.
 */
#include "qzWaitConditionChoice.h"
#include "QzLogCapture.h"

#include <qzSystem/qzInitState.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzSemaphore.h>
#include <qzSystem/qzWaitCondition.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Implementation = qz::impl::WaitConditionImplementation;

// Every wait in these tests is bounded: a lost wake fails the test instead of
// hanging it.
constexpr std::uint32_t kBound = 10000;

// The choice is global, so the tests of this fixture must not run at the same time in one process.
// The saved value is restored even when a test fails, which lets later tests see the choice they
// started with.
class WaitConditionTest : public ::testing::TestWithParam<Implementation> {
protected:
  void SetUp() override {
    mSaved = qz::impl::GetWaitConditionImplementation();
    qz::impl::SetWaitConditionImplementation(GetParam());
  }
  void TearDown() override { qz::impl::SetWaitConditionImplementation(mSaved); }

private:
  Implementation mSaved{};
};

TEST_P(WaitConditionTest, TimesOutWhenNobodyWakes) {
  qz::qzMutex mutex;
  qz::qzWaitCondition condition;
  qz::qzMutexLocker locker(mutex);
  const auto start = std::chrono::steady_clock::now();
  // A timeout of 0 has to return at once with false although nobody wakes.
  EXPECT_FALSE(condition.wait(&mutex, 0));
  EXPECT_FALSE(condition.wait(&mutex, 60));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
  // The mutex is held again after the wait.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.tryLock(); }).get());
}

TEST_P(WaitConditionTest, WakeAllWakesEveryWaiter) {
  qz::qzMutex mutex;
  qz::qzWaitCondition condition;
  // Both values are read and written under the mutex only, so they need no atomics.
  int waiting = 0;
  bool go = false;
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.push_back(std::async(std::launch::async, [&] {
      qz::qzMutexLocker locker(mutex);
      ++waiting;
      // One wait, no predicate loop: each waiter must be woken by the one wakeAll.
      const bool woken = condition.wait(&mutex, kBound);
      return woken && go;
    }));
  // Polls for about two seconds at least before giving up. A waiter raises the count under the
  // mutex and gives the mutex up only inside wait, so seeing 3 while holding it means that all
  // three are waiting.
  for (int i = 0; i < 2000; ++i) {
    qz::qzMutexLocker locker(mutex);
    if (waiting == 3) break;
    // Unlocked before the sleep; otherwise the waiters could not get the mutex to count
    // themselves.
    locker.unlock();
    std::this_thread::sleep_for(1ms);
  }
  {
    qz::qzMutexLocker locker(mutex);
    ASSERT_EQ(waiting, 3);
    go = true;
    condition.wakeAll();
  }
  for (auto& waiter : waiters) EXPECT_TRUE(waiter.get());
}

TEST_P(WaitConditionTest, WakeBeforeWaitIsLost) {
  qz::qzMutex mutex;
  qz::qzWaitCondition condition;
  // Wakes without a waiter leave nothing behind, so the wait below has to run out its 50 ms.
  condition.wakeAll();
  condition.wakeOne();
  qz::qzMutexLocker locker(mutex);
  EXPECT_FALSE(condition.wait(&mutex, 50));
}

TEST_P(WaitConditionTest, WakeOneWakesAWaiter) {
  qz::qzMutex mutex;
  qz::qzWaitCondition condition;
  bool ready = false;
  auto waiter = std::async(std::launch::async, [&] {
    qz::qzMutexLocker locker(mutex);
    // The flag is checked under the mutex before each wait, so a wake that comes before the first
    // wait does no harm. The deadline ends the loop if the flag is never seen.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ready && std::chrono::steady_clock::now() < deadline) condition.wait(&mutex, 100);
    return ready;
  });
  // Gives the waiter time to get into its wait; the result does not depend on it.
  std::this_thread::sleep_for(20ms);
  {
    qz::qzMutexLocker locker(mutex);
    ready = true;
    condition.wakeOne();
  }
  EXPECT_TRUE(waiter.get());
}

// Producers and consumers hand items over through a semaphore and a guarded
// queue counter; run under the thread sanitizer this checks both
// implementations for races and lost wakes.
TEST_P(WaitConditionTest, SemaphoreHandsOverEveryItem) {
  constexpr int kThreads = 4;
  constexpr int kItems = 2000;
  // Starts empty, so a consumer that comes first has to block. 4 producers release 2000 items each
  // and 4 consumers take 2000 each: 8000 in, 8000 out, and none left over.
  qz::qzSemaphore items(0);
  std::atomic<int> consumed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kItems; ++i) items.release(1);
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kItems; ++i) {
        items.acquire(1);
        ++consumed;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(consumed.load(), kThreads * kItems);
  EXPECT_EQ(items.getNoResources(), 0u);
}

TEST_P(WaitConditionTest, SemaphoreBlocksUntilEnoughIsFree) {
  qz::qzSemaphore semaphore(2);
  semaphore.acquire(1);
  semaphore.acquire(1);
  // Atomic because the test reads it while the other thread may be setting it.
  std::atomic<bool> third{false};
  auto blocked = std::async(std::launch::async, [&] {
    semaphore.acquire(1);
    third = true;
  });
  // Long enough for the thread to reach acquire and to show that it stays there.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(third);
  semaphore.release(1);
  ASSERT_EQ(blocked.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(third);

  // Asking for more than is free waits for the rest.
  semaphore.release(2);
  std::atomic<bool> big{false};
  auto large = std::async(std::launch::async, [&] {
    semaphore.acquire(3);
    big = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(big);
  // The blocked request for 3 has not taken the 2 free ones in advance. One more release makes 3,
  // and the request takes them all at once, leaving 0.
  EXPECT_EQ(semaphore.getNoResources(), 2u);
  semaphore.release(0); // nothing
  semaphore.release(1);
  ASSERT_EQ(large.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(big);
  EXPECT_EQ(semaphore.getNoResources(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothImplementations, WaitConditionTest,
                         ::testing::Values(Implementation::EventEmulation,
                                           Implementation::ConditionVariable),
                         [](const auto& info) {
                           // The text becomes part of the test name, where letters, digits and
                           // underscores are allowed.
                           return info.param == Implementation::EventEmulation
                                      ? std::string("EventEmulation")
                                      : std::string("ConditionVariable");
                         });

TEST(WaitCondition, FullInitialisationChoosesConditionVariables) {
  EXPECT_EQ(qz::impl::GetWaitConditionImplementation(), Implementation::ConditionVariable);
}

} // namespace
