// Suspend announcements and the keep-awake thread. This machine has no
// logind: the announcements are delivered through the slot the system bus
// would call, and the keep-awake thread gets a step that records what it
// would tell the system.
#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>
#include <qzSingleApplication/qzPreventSuspendThread.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What the thread told the system, in order; waits have time-outs.
class StepRecorder {
public:
  qz::qzPreventSuspendThread::tApplyFunction step() {
    return [this](bool keepAwake) {
      std::lock_guard<std::mutex> lock(mMutex);
      mCalls.push_back(keepAwake);
      mChanged.notify_all();
    };
  }
  bool waitForCount(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, limit, [&] { return mCalls.size() >= count; });
  }
  bool waitFor(const std::function<bool(const std::vector<bool>&)>& predicate, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, limit, [&] { return predicate(mCalls); });
  }
  std::vector<bool> calls() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<bool> mCalls;
};

TEST(PreventSuspendThread, ChangeActsAtOnceAndRepeatWakesNothing) {
  StepRecorder recorder;
  qz::qzPreventSuspendThread thread(false, recorder.step());
  thread.startThread();
  ASSERT_TRUE(recorder.waitForCount(1, std::chrono::seconds(10)));

  // Far sooner than the 30 s renewal.
  thread.setKeepAwake(true);
  ASSERT_TRUE(recorder.waitForCount(2, std::chrono::seconds(10)));
  EXPECT_TRUE(thread.getKeepAwake());

  thread.setKeepAwake(true);
  EXPECT_FALSE(recorder.waitForCount(3, std::chrono::milliseconds(300)));

  thread.setKeepAwake(false);
  ASSERT_TRUE(recorder.waitForCount(3, std::chrono::seconds(10)));
  thread.requestStop();
  ASSERT_TRUE(thread.waitThread(10000));
  // The stopped thread lets go of what it held.
  EXPECT_EQ(recorder.calls(), (std::vector<bool>{false, true, false, false}));
}

TEST(PreventSuspendThread, DestructionMidWaitEndsTheThreadAtOnce) {
  StepRecorder recorder;
  auto thread = std::make_unique<qz::qzPreventSuspendThread>(true, recorder.step());
  thread->startThread();
  ASSERT_TRUE(recorder.waitForCount(1, std::chrono::seconds(10)));
  const auto before = Clock::now();
  thread->requestStop();
  thread.reset();
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(100));
  EXPECT_EQ(recorder.calls(), (std::vector<bool>{true, false}));
}

// Callers on several threads while the thread applies and waits: the last
// wish reaches the system, and the stopped thread lets go. Run under
// ThreadSanitizer too.
TEST(PreventSuspendThread, SettersOnSeveralThreads) {
  StepRecorder recorder;
  qz::qzPreventSuspendThread thread(false, recorder.step());
  thread.startThread();
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&thread, t] {
      for (int i = 0; i < 2000; ++i) thread.setKeepAwake(((i + t) & 1) != 0);
    });
  for (std::thread& caller : callers) caller.join();
  thread.setKeepAwake(true);
  ASSERT_TRUE(recorder.waitFor([](const std::vector<bool>& calls) { return !calls.empty() && calls.back(); },
                               std::chrono::seconds(10)));
  thread.requestStop();
  ASSERT_TRUE(thread.waitThread(10000));
  EXPECT_FALSE(recorder.calls().back());
}

// What the system bus would deliver.
void announce(qz::qzHandleSuspendAndCloseQApplication* application, bool suspend) {
  ASSERT_TRUE(QMetaObject::invokeMethod(application, "onPrepareForSleep", Qt::DirectConnection, Q_ARG(bool, suspend)));
}

TEST(SuspendAnnouncement, SignalsFollowTheSwitchAndTheSuspendedState) {
  auto* application = qobject_cast<qz::qzHandleSuspendAndCloseQApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  QSignalSpy suspends(application, &qz::qzHandleSuspendAndCloseQApplication::computerSuspend);
  QSignalSpy resumes(application, &qz::qzHandleSuspendAndCloseQApplication::computerResumedFromSleep);

  struct Step {
    bool signalEnabled;
    bool suspend;
    int suspends;
    int resumes;
    bool suspended;
  };
  const Step steps[] = {
      {false, false, 0, 0, false}, // a resume without an announcement
      {false, true, 0, 0, true},   // signal off: only marked
      {false, false, 0, 1, false}, // ... but the resume is told
      {true, true, 1, 1, true},    // signal on
      {true, true, 2, 1, true},    // a repeated announcement
      {true, false, 2, 2, false},
      {true, false, 2, 2, false}, // a second resume
  };
  for (const Step& step : steps) {
    application->setSuspendSignalEnabled(step.signalEnabled);
    announce(application, step.suspend);
    EXPECT_EQ(suspends.count(), step.suspends);
    EXPECT_EQ(resumes.count(), step.resumes);
    EXPECT_EQ(application->isSuspended(), step.suspended);
  }
  application->setSuspendSignalEnabled(false);
}

TEST(SuspendAnnouncement, KeepAwakeReachesTheOwnedThread) {
  auto* application = qobject_cast<qz::qzHandleSuspendAndCloseQApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  EXPECT_FALSE(application->isSuspendPrevented());
  application->setKeepAwake(true);
  EXPECT_TRUE(application->isSuspendPrevented());
  application->setKeepAwake(false);
  EXPECT_FALSE(application->isSuspendPrevented());
}

} // namespace
