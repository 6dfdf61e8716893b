/*
 * Tests the hand-over of jobs from a producer to a worker thread. Jobs are queued under the
 * thread's lock, and the worker starts on them when endWake wakes it, not when the lock is merely
 * released. A recording subclass notes each finished job under its own mutex and signals a
 * condition variable, so that the tests can wait for a count of jobs. A special job blocks the
 * worker on request, which makes the timing of endWake visible.
 */
#include <qzSystem/qzJob.h>
#include <qzSystem/qzWorkThread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The test environment runs the library in full mode, as threads need.
class WorkThreadTest : public ::testing::Test {};

// The list of dropped names is borrowed and has to outlive the job; null means that nothing is
// recorded.
struct NamedJob : qz::qzJob {
  NamedJob(std::string name, std::vector<std::string>* dropped)
      : mName(std::move(name)), mDropped(dropped) {}
  void onDelete() override {
    if (mDropped) mDropped->push_back(mName);
  }
  std::string mName;
  std::vector<std::string>* mDropped;
};

// Records the jobs it processes; a job named "hold" blocks until released.
class RecordingThread : public qz::qzWorkThread {
public:
  // The worker has to end here, before the members below are destroyed, because processJob uses
  // them. Stopping it in the base class destructor would be too late.
  ~RecordingThread() override { stop(); }

  std::vector<std::string> processed() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mProcessed;
  }
  // Returns false after 10 seconds, so a job that is not processed fails the test and does not
  // hang it.
  bool waitForCount(std::size_t count) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, 10s, [&] { return mProcessed.size() >= count; });
  }
  bool waitUntilHolding() {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, 10s, [&] { return mHolding; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mMutex);
    mReleased = true;
    mChanged.notify_all();
  }

protected:
  void processJob(qz::qzJob* job) override {
    // The cast relies on the tests queuing nothing but NamedJob objects.
    const std::string name = static_cast<NamedJob*>(job)->mName;
    std::unique_lock<std::mutex> lock(mMutex);
    if (name == "hold") {
      mHolding = true;
      mChanged.notify_all();
      // The wait gives the mutex up, so the test can still call processed and release meanwhile.
      EXPECT_TRUE(mChanged.wait_for(lock, 10s, [&] { return mReleased; }));
    }
    // Recorded after the hold, so a name in the list stands for a finished job.
    mProcessed.push_back(name);
    mChanged.notify_all();
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<std::string> mProcessed;
  bool mHolding = false;
  bool mReleased = false;
};

TEST_F(WorkThreadTest, JobsRunInOrderOnlyAfterEndWake) {
  RecordingThread thread;
  thread.startThread("recorder");
  NamedJob a("a", nullptr), b("b", nullptr), c("c", nullptr);
  thread.lock();
  // Queued without a wake: the idle worker must not notice it until the later endWake, and must
  // then run it first.
  thread.addJob(&a);
  thread.unlock();
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(thread.processed().empty());

  thread.beginWake();
  thread.addJob(&b);
  thread.addJob(&c);
  thread.endWake();
  ASSERT_TRUE(thread.waitForCount(3));
  EXPECT_EQ(thread.processed(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(WorkThreadTest, EndWakeReturnsOnlyAfterTheRunningJob) {
  RecordingThread thread;
  thread.startThread(nullptr);
  NamedJob hold("hold", nullptr), next("next", nullptr);
  thread.beginWake();
  thread.addJob(&hold);
  thread.endWake();
  // Without this the producer could start before the worker has taken the job, and the check below
  // would show nothing.
  ASSERT_TRUE(thread.waitUntilHolding());

  std::atomic<bool> returned{false};
  std::thread producer([&] {
    thread.beginWake();
    thread.addJob(&next);
    thread.endWake();
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load());
  thread.release();
  producer.join();
  EXPECT_TRUE(returned.load());
  // The held job had finished when endWake returned.
  EXPECT_GE(thread.processed().size(), 1u);
  EXPECT_EQ(thread.processed().front(), "hold");
  ASSERT_TRUE(thread.waitForCount(2));
}

TEST_F(WorkThreadTest, ClearJobsDropsTheQueueInOrder) {
  RecordingThread thread;
  thread.startThread(nullptr);
  std::vector<std::string> dropped;
  NamedJob one("one", &dropped), two("two", &dropped), three("three", &dropped);
  NamedJob kept("kept", nullptr);
  // The lock is kept until endWake, so the worker cannot take one of the three jobs before they
  // are cleared. The job added after the clearing belongs to the new queue and has to run.
  thread.lock();
  thread.addJob(&one);
  thread.addJob(&two);
  thread.addJob(&three);
  thread.clearJobs();
  thread.addJob(&kept);
  thread.endWake();
  EXPECT_EQ(dropped, (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_TRUE(thread.waitForCount(1));
  EXPECT_EQ(thread.processed(), (std::vector<std::string>{"kept"}));
}

TEST_F(WorkThreadTest, StopWakesAnIdleThreadWhichLeavesItsQueue) {
  RecordingThread thread;
  thread.startThread(nullptr);
  NamedJob queued("queued", nullptr);
  thread.lock();
  thread.addJob(&queued);
  thread.unlock();
  // The worker has not been woken for the queued job. The stop has to end its sleep without making
  // it work off the queue.
  thread.stop();
  EXPECT_TRUE(thread.isFinished());
  EXPECT_TRUE(thread.processed().empty());
}

} // namespace
