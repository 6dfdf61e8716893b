/*
 * Checks that WorkerThread runs queued jobs one after another on its own thread and keeps their
 * results in order until they are taken. Doubler is the worker under test: it turns a CountedJob
 * into a ValueResult with twice its number, so 3 gives 6. A test controls the timing through two
 * flags: the job raises `started` and then waits for `release`, so the test can act while it is
 * surely running. The shared counter `alive` shows when jobs are deleted. Doubler's plain members
 * are read only once the worker is idle, reset or stopped.
 */
#include <LumerisPlugin/WorkerThread.h>

#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using kv::client::WorkerThread;

namespace {

// A job that can hold the worker until the test lets it go, and that
// counts how many of its kind are alive.
struct CountedJob : WorkerThread::JobInterface {
  // The counter is held by reference and must outlive every job, so the tests declare it before
  // the worker.
  explicit CountedJob(std::atomic<int>& alive, int value, bool nullResult = false)
      : alive(alive), value(value), nullResult(nullResult) {
    ++alive;
  }
  ~CountedJob() override { --alive; }
  std::atomic<int>& alive;
  int value;
  bool nullResult;
  // Both flags are optional and belong to the test. Left null, the job runs straight through.
  std::atomic<bool>* started = nullptr;
  std::atomic<bool>* release = nullptr;
};

struct ValueResult : WorkerThread::ResultInterface {
  explicit ValueResult(int value) : ResultInterface(1), value(value) {}
  int value;
};

// The subclass keeps state that processJob uses: its destructor stops the
// thread first, so a running job never sees it gone.
class Doubler : public WorkerThread {
public:
  ~Doubler() override { stopThread(); }
  std::vector<int> processed;
  int resets = 0;
  // Atomic because another thread polls it while the job runs. `processed` and `resets` are plain,
  // so a test must wait for the worker before reading them.
  std::atomic<bool> sawCancel{false};

protected:
  std::unique_ptr<ResultInterface> processJob(JobInterface& job) override {
    // Unchecked, so only CountedJobs may be queued on this worker.
    auto& counted = static_cast<CountedJob&>(job);
    if (counted.started) *counted.started = true;
    if (counted.release)
      while (!*counted.release) {
        // Seeing the cancel request does not end the wait; only `release` does. A test that holds
        // a job must set it at some point, or the worker never finishes.
        if (getProgressNotifier()->shouldCancel()) sawCancel = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    // Recorded after the wait, so a running job that was cancelled still counts as processed,
    // while one dropped from the queue does not.
    processed.push_back(counted.value);
    if (counted.nullResult) return nullptr;
    return std::make_unique<ValueResult>(counted.value * 2);
  }
  void onReset() override { ++resets; }
};

// Polls without a time limit. The tests rely on the worker staying busy until the job's callback
// has run and the job is deleted, since they check both right after this returns.
void waitIdle(WorkerThread& worker) {
  for (;;) {
    bool busy = true, hasResults = false;
    worker.getStatus(busy, hasResults);
    if (!busy) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(LumerisPluginWorkerThread, RunsJobsInOrderAndKeepsNullResults) {
  std::atomic<int> alive{0};
  Doubler worker;
  bool busy = false, hasResults = true;
  worker.getStatus(busy, hasResults);
  EXPECT_FALSE(busy);
  EXPECT_FALSE(hasResults);
  // An empty queue gives null at once instead of waiting for a result.
  EXPECT_EQ(worker.takeResult(), nullptr);

  worker.addJob(std::make_unique<CountedJob>(alive, 1));
  worker.getStatus(busy, hasResults);
  EXPECT_TRUE(busy) << "busy from the moment a job is queued";
  worker.addJob(std::make_unique<CountedJob>(alive, 2, true));
  worker.addJob(std::make_unique<CountedJob>(alive, 3));
  waitIdle(worker);
  EXPECT_EQ(alive, 0) << "jobs are deleted after they ran";
  EXPECT_EQ(worker.processed, (std::vector<int>{1, 2, 3}));

  auto first = worker.takeResult();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<ValueResult&>(*first).value, 2);
  worker.getStatus(busy, hasResults);
  EXPECT_TRUE(hasResults) << "the null result is queued like any other";
  // A null pointer can mean an empty queue or a null result. Only hasResults, read before taking,
  // tells the two apart.
  EXPECT_EQ(worker.takeResult(), nullptr);
  auto third = worker.takeResult();
  ASSERT_NE(third, nullptr);
  // The results come out as 2, null and 6 for the jobs 1, 2 and 3, so the null one kept its place.
  EXPECT_EQ(static_cast<ValueResult&>(*third).value, 6);
  worker.getStatus(busy, hasResults);
  EXPECT_FALSE(hasResults);
}

// Carries everything the callback needs and finds, because the callback gets only a data pointer.
// The thread id is not atomic: it is written on the worker and read after waitIdle.
struct CallbackProbe {
  WorkerThread* worker = nullptr;
  std::atomic<bool> foundResult{false};
  std::atomic<bool> jobAliveDuringCallback{false};
  std::atomic<int>* alive = nullptr;
  std::thread::id thread;
};

TEST(LumerisPluginWorkerThread, TheCallbackFindsItsResultAlreadyQueued) {
  std::atomic<int> alive{0};
  Doubler worker;
  CallbackProbe probe;
  probe.worker = &worker;
  probe.alive = &alive;
  auto job = std::make_unique<CountedJob>(alive, 5);
  job->callback = [](void* data) {
    auto& p = *static_cast<CallbackProbe*>(data);
    bool busy = false, hasResults = false;
    // The callback asks the worker for its status from the worker's own thread, so the worker must
    // be able to answer while it runs a callback.
    p.worker->getStatus(busy, hasResults);
    p.foundResult = hasResults;
    p.jobAliveDuringCallback = *p.alive == 1;
    p.thread = std::this_thread::get_id();
  };
  // Set before the job is queued, as addJob takes ownership of it and may run it at once.
  job->callbackData = &probe;
  worker.addJob(std::move(job));
  waitIdle(worker);
  EXPECT_TRUE(probe.foundResult);
  EXPECT_TRUE(probe.jobAliveDuringCallback) << "the job is deleted after its callback";
  EXPECT_NE(probe.thread, std::this_thread::get_id()) << "the callback runs on the worker thread";
  EXPECT_EQ(alive, 0);
}

TEST(LumerisPluginWorkerThread, ClearJobsDropsTheQueueAndWaitsForTheRunningJob) {
  std::atomic<int> alive{0};
  Doubler worker;
  std::atomic<bool> started{false}, release{false};
  auto running = std::make_unique<CountedJob>(alive, 1);
  running->started = &started;
  running->release = &release;
  worker.addJob(std::move(running));
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int value : {2, 3, 4}) worker.addJob(std::make_unique<CountedJob>(alive, value));
  // The running job and the three queued ones.
  EXPECT_EQ(alive, 4);

  // The running job returns once it has seen the cancel request.
  std::thread releaser([&] {
    while (!worker.sawCancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    release = true;
  });
  // Blocks until the running job returns, and that job waits for `release`. A second thread has to
  // set it, and does so only after the job has seen the cancel request.
  worker.reset();
  releaser.join();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(worker.processed, std::vector<int>{1}) << "queued jobs never run";
  EXPECT_EQ(worker.resets, 1);
  bool busy = true, hasResults = true;
  worker.getStatus(busy, hasResults);
  EXPECT_FALSE(busy);
  EXPECT_FALSE(hasResults) << "the running job's result is dropped too";
  // The cancel request outlasts the reset; queuing the next job clears it, as the check after
  // addJob shows.
  EXPECT_TRUE(worker.getProgressNotifier()->shouldCancel());

  // A job queued afterwards runs normally.
  worker.addJob(std::make_unique<CountedJob>(alive, 7));
  EXPECT_FALSE(worker.getProgressNotifier()->shouldCancel());
  waitIdle(worker);
  auto result = worker.takeResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(static_cast<ValueResult&>(*result).value, 14);
}

TEST(LumerisPluginWorkerThread, DestroyedMidJobTheSubclassStopsBeforeItsMembersGo) {
  std::atomic<int> alive{0};
  std::atomic<bool> started{false}, release{false};
  auto worker = std::make_unique<Doubler>();
  auto running = std::make_unique<CountedJob>(alive, 1);
  running->started = &started;
  running->release = &release;
  worker->addJob(std::move(running));
  worker->addJob(std::make_unique<CountedJob>(alive, 2));
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A plain pointer for the other thread, because resetting the unique_ptr changes `worker`
  // itself. The object stays valid for it: the destructor waits for the job, and the job waits for
  // `release`, which is set after the last read of sawCancel.
  Doubler* raw = worker.get();
  std::thread releaser([&] {
    while (!raw->sawCancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    release = true;
  });
  // This is the unique_ptr's reset, so it destroys the worker; WorkerThread's own reset is not
  // called.
  worker.reset();
  releaser.join();
  // Covers the second job too, which was still queued and had to be deleted with the worker.
  EXPECT_EQ(alive, 0);
  // An idle one is destroyed at once.
  Doubler idle;
}

// Once stopped, a worker takes no job: none runs, none waits, no thread
// starts after the join.
TEST(LumerisPluginWorkerThread, AStoppedWorkerDropsNewJobs) {
  // Makes stopThread callable from the test. The destructor then calls it a second time, so
  // stopping twice has to work.
  struct Stoppable : Doubler {
    using Doubler::stopThread;
  };
  std::atomic<int> alive{0};
  // Covers a worker that never had a job and one that has already run one.
  for (const bool startedBefore : {false, true}) {
    Stoppable worker;
    if (startedBefore) {
      worker.addJob(std::make_unique<CountedJob>(alive, 1));
      waitIdle(worker);
    }
    worker.stopThread();
    worker.addJob(std::make_unique<CountedJob>(alive, 2));
    // Checked without waiting: the refused job is deleted before addJob returns.
    EXPECT_EQ(alive, 0) << startedBefore;
    bool busy = true, hasResults = true;
    worker.getStatus(busy, hasResults);
    EXPECT_FALSE(busy) << startedBefore;
    EXPECT_EQ(worker.processed.size(), startedBefore ? 1u : 0u);
  }
}

} // namespace
