/*
 * Runs a notifier behind its thread-safe proxy, first from one thread to show that each call
 * reaches the wrapped object, then from eight workers at once. The workers share one notifier and
 * its current step, so the concurrent checks look only at totals and at cancellation. The proxy
 * holds a pointer to the notifier, which is therefore declared first and outlives it.
 */
#include <qzSystem/qzProgressNotifier.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierThreadSafeProxy.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(ProgressThreadSafeProxy, ForwardsAndClosesThroughItself) {
  qz::qzProgressNotifier notifier;
  qz::qzProgressNotifierThreadSafeProxy proxy(&notifier);
  {
    qz::qzProgressNotifierGroupCloser closer;
    proxy.beginStepGroup(4, 2, &closer);
    proxy.setCurrentStepProgress(1);
    // Half of the first quarter, 1/2 * 1/4.
    EXPECT_FLOAT_EQ(proxy.getGlobalProgress(), 0.125f);
    double progress = 0, maximum = 0;
    proxy.getCurrentStepProgress(progress, maximum);
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(maximum, 2);
    proxy.changeCurrentStep(1, 3);
    proxy.incrementCurrentStepProgress(0.5);
    // Step 3 of four starts at 0.75 and half of it adds 0.125. Reading the wrapped notifier
    // directly shows that the proxy keeps no separate progress.
    EXPECT_FLOAT_EQ(notifier.getGlobalProgress(), 0.875f);
  }
  EXPECT_EQ(proxy.getGlobalProgress(), 1.0f) << "the closer ended the group";
  proxy.cancelJob();
  EXPECT_TRUE(notifier.shouldCancel());
  proxy.resetNotifier();
  EXPECT_FALSE(proxy.shouldCancel());
  proxy.setCurrentStepMaxProgress(4);
  proxy.setCurrentStepProgress(1);
  EXPECT_FLOAT_EQ(proxy.getGlobalProgress(), 0.25f);
  proxy.endStepGroup();
  EXPECT_EQ(proxy.getGlobalProgress(), 1.0f);
}

// Workers share one step through the proxy: no increment may be lost, and a
// cancellation from the main thread reaches every worker's poll.
TEST(ProgressThreadSafeProxy, WorkersOnOneNotifier) {
  constexpr int kWorkers = 8;
  constexpr int kIncrements = 2000;
  qz::qzProgressNotifier notifier;
  qz::qzProgressNotifierThreadSafeProxy proxy(&notifier);
  // The maximum equals the total number of increments, 16000, so a single lost one would leave the
  // final value below 1.
  proxy.setCurrentStepMaxProgress(kWorkers * kIncrements);

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&proxy] {
      for (int i = 0; i < kIncrements; ++i) {
        proxy.incrementCurrentStepProgress(1.0);
        if (i % 64 == 0) {
          const float global = proxy.getGlobalProgress();
          EXPECT_TRUE(global >= 0.0f && global <= 1.0f);
        }
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(proxy.getGlobalProgress(), 1.0f);

  std::atomic<int> stopped{0};
  // The joined threads must be gone from the vector before the second round, whose loop joins
  // every element again.
  workers.clear();
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&proxy, &stopped] {
      // Each worker has its own closer, while the groups of all workers open and close on the same
      // notifier in no fixed order.
      qz::qzProgressNotifierGroupCloser closer;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!proxy.shouldCancel() && std::chrono::steady_clock::now() < deadline) {
        proxy.beginStepGroup(2, 1, &closer);
        proxy.incrementCurrentStepProgress(0.5);
      }
      // Polling again keeps a worker that stopped at the deadline without a cancellation out of
      // the count.
      if (proxy.shouldCancel()) ++stopped;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  proxy.cancelJob();
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(stopped, kWorkers);
}

} // namespace
