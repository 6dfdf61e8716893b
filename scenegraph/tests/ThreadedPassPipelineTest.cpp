#include "EngineTestSupport.h"

#include <qzSceneGraph/qzGenericThreadedPassPipeline.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr auto kTimeout = std::chrono::seconds(10);

/// Polls the pipeline until its run is over; false after the time-out.
bool waitFinished(qz::qzGenericThreadedPassPipeline& pipeline) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!pipeline.isPipelineFinished()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

/// A gate the worker's pass waits at until the test opens it.
class Gate {
public:
  bool pass() {
    std::unique_lock<std::mutex> lock(mMutex);
    mArrived = true;
    mChanged.notify_all();
    return mChanged.wait_for(lock, kTimeout, [this] { return mOpen; });
  }
  bool waitArrived() {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, kTimeout, [this] { return mArrived; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mChanged.notify_all();
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mArrived = false;
  bool mOpen = false;
};

/// A pipeline of one counting pass (and a disabled one), compiled.
struct CountingPipeline {
  CountingPipeline() {
    counter = new RecordingPass("counter", nullptr);
    counter->mOnRun = [this] {
      runs.fetch_add(1);
      if (gate) {
        EXPECT_TRUE(gate->pass());
      }
    };
    auto* off = new RecordingPass("off", nullptr);
    off->setEnabled(false);
    off->mOnRun = [] { ADD_FAILURE() << "a disabled pass ran"; };
    qz::qzGenericPassPipeline::Configuration configuration("Worker", "");
    configuration.pushPass(counter);
    configuration.pushPass(off);
    pipeline = std::make_unique<qz::qzGenericThreadedPassPipeline>();
    EXPECT_TRUE(pipeline->addConfiguration(configuration));
    EXPECT_TRUE(pipeline->activateConfiguration("Worker", true));
  }
  std::unique_ptr<qz::qzGenericThreadedPassPipeline> pipeline;
  RecordingPass* counter = nullptr;
  std::atomic<int> runs{0};
  Gate* gate = nullptr;
};

TEST(ThreadedPassPipeline, ARunGoesFromUnfinishedToFinished) {
  CountingPipeline fixture;
  qz::qzGenericThreadedPassPipeline& pipeline = *fixture.pipeline;
  EXPECT_TRUE(pipeline.isPipelineFinished());
  EXPECT_TRUE(pipeline.isFinished());  // no worker before the first draw

  Gate gate;
  fixture.gate = &gate;
  qz::qzGenericRenderingContext context;
  pipeline.draw(&context, true);
  ASSERT_TRUE(gate.waitArrived());
  EXPECT_FALSE(pipeline.isPipelineFinished());
  gate.open();
  ASSERT_TRUE(waitFinished(pipeline));
  EXPECT_EQ(fixture.runs.load(), 1);
  EXPECT_EQ(context.mConfigurationName, "Worker");
  EXPECT_EQ(fixture.counter->mContext, &context);
  EXPECT_TRUE(fixture.counter->mLastFlag);
  EXPECT_FALSE(fixture.counter->mLastDetailed);
  EXPECT_GE(pipeline.getElapsedTime(), 0.0f);

  // The sleeping worker is woken for each later draw, and only then.
  fixture.gate = nullptr;
  for (int i = 2; i <= 50; ++i) {
    pipeline.draw(&context, false);
    ASSERT_TRUE(waitFinished(pipeline));
    EXPECT_EQ(fixture.runs.load(), i);
  }
  // Stop wakes the worker without a draw: it ends without another run.
  pipeline.stop();
  EXPECT_TRUE(pipeline.isFinished());
  EXPECT_EQ(fixture.runs.load(), 50);

  // A stopped pipeline draws nothing and does not leave a poller waiting.
  pipeline.draw(&context, false);
  EXPECT_TRUE(pipeline.isPipelineFinished());
  EXPECT_TRUE(pipeline.isFinished());
  EXPECT_EQ(fixture.runs.load(), 50);
}

TEST(ThreadedPassPipeline, DestroyingAStartedPipelineEndsItsWorker) {
  CountingPipeline fixture;
  fixture.pipeline->draw(nullptr, false);
  ASSERT_TRUE(waitFinished(*fixture.pipeline));
  fixture.pipeline.reset();  // no stop: the destructor ends and joins the worker
  EXPECT_EQ(fixture.runs.load(), 1);

  CountingPipeline idle;  // never drawn: nothing to end
  idle.pipeline.reset();
  EXPECT_EQ(idle.runs.load(), 0);
}

TEST(ThreadedPassPipeline, ARunWithoutConfigurationOnlyFinishes) {
  qz::qzGenericThreadedPassPipeline pipeline;
  qz::qzGenericRenderingContext context;
  context.mConfigurationName = "untouched";
  pipeline.draw(&context, false);
  ASSERT_TRUE(waitFinished(pipeline));
  EXPECT_EQ(context.mConfigurationName, "untouched");
  pipeline.stop();
}

} // namespace
