// The crash guard's record of the threads that run guarded code, as its
// signal handler reads it: many threads entering and leaving guards at
// once each find their own entry, with their stack's low end, while inside
// and none once out.
#include "qzGuardedThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using qz::impl::qzGuardedThread;

TEST(GuardedThread, EachThreadFindsItsOwnEntryWhileGuardsComeAndGo) {
  constexpr int kThreads = 24;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  std::atomic<int> wrong{0};
  std::atomic<long> rounds{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::uintptr_t stackLow = 0;
      const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&stackLow);
      while (std::chrono::steady_clock::now() < end) {
        if (qzGuardedThread::FindGuardFromSignal(stackLow)) ++wrong;
        if (!qzGuardedThread::EnterGuard() || !qzGuardedThread::EnterGuard()) ++wrong;
        qzGuardedThread::LeaveGuard();
        // Still inside the outer guard.
        if (!qzGuardedThread::FindGuardFromSignal(stackLow) || stackLow == 0 || stackLow > here ||
            !qzGuardedThread::IsGuarding())
          ++wrong;
        qzGuardedThread::LeaveGuard();
        if (qzGuardedThread::FindGuardFromSignal(stackLow) || qzGuardedThread::IsGuarding()) ++wrong;
        ++rounds;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(rounds.load(), kThreads);
}

} // namespace
