// The cancel flag raised by one thread while others poll it through the
// `const bool*` form the long calls take (a race here shows under the
// thread sanitizer).

#include <qzSystem/qzCancelFlag.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(CancelFlagTest, PollersSeeARaiseFromAnotherThreadAndAResetForTheNextRound) {
  qz::qzCancelFlag flag;
  EXPECT_FALSE(qz::qzCancelFlag::IsRaised(nullptr));
  const bool constant = false;
  EXPECT_FALSE(qz::qzCancelFlag::IsRaised(&constant));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_FALSE(flag.isRaised());
    std::atomic<int> stopped{0};
    const bool* polled = flag.pointer();
    std::vector<std::thread> pollers;
    for (int i = 0; i < 4; ++i)
      pollers.emplace_back([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!qz::qzCancelFlag::IsRaised(polled) && std::chrono::steady_clock::now() < limit)
          std::this_thread::yield();
        if (qz::qzCancelFlag::IsRaised(polled)) ++stopped;
      });
    std::thread raiser([&] { flag.raise(); });
    raiser.join();
    for (std::thread& poller : pollers) poller.join();
    EXPECT_EQ(stopped.load(), 4);
    EXPECT_TRUE(flag.isRaised());
    EXPECT_TRUE(flag.flag());
    flag.reset();
  }
}

} // namespace
