#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <deque>
#include <memory>

namespace qz {
class qzProgressNotifier;
}

namespace kv::client {

/// Base of the plug-in's job threads: runs queued jobs one at a time in
/// queue order on its own thread and keeps each result, null or not, until
/// the owner takes it. The thread starts with the first `addJob` and ends in
/// `stopThread`.
///
/// Threads: `processJob`, `onReset`'s caller excepted, and the job callbacks
/// run on the worker thread; `addJob`, `takeResult`, `getStatus`,
/// `clearJobs`, `reset`, `stopThread` and the destructor on any other one
/// (the GUI thread in the plug-in). A subclass's destructor must call
/// `stopThread` first, so that no job runs against members already gone.
class LUMERISPLUGIN_EXPORT WorkerThread : public qz::qzThread {
public:
  /// A queued job; the queue owns it and deletes it after it ran (after its
  /// callback) or when it is dropped.
  struct LUMERISPLUGIN_EXPORT JobInterface {
    virtual ~JobInterface();
    /// Called on the worker thread once the job's result is queued.
    void (*callback)(void*) = nullptr;
    /// Handed to `callback`; not owned.
    void* callbackData = nullptr;
  };
  /// A job's result, owned by the result queue until `takeResult`.
  struct LUMERISPLUGIN_EXPORT ResultInterface {
    explicit ResultInterface(std::int32_t status) : status(status) {}
    virtual ~ResultInterface();
    std::int32_t status;
  };

  WorkerThread();
  ~WorkerThread() override;

  /// Queues the job; after `stopThread` the job is deleted unrun.
  void addJob(std::unique_ptr<JobInterface> job);
  /// The oldest result, owned by the caller; null when none is queued or when
  /// the oldest is a null result (which is consumed).
  std::unique_ptr<ResultInterface> takeResult();
  /// busy: jobs queued or one running; hasResults: a result (null or not) queued.
  void getStatus(bool& busy, bool& hasResults);
  /// Stays owned by the thread object. Jobs report progress and read the
  /// cancel request through it.
  qz::qzProgressNotifier* getProgressNotifier() { return mProgressNotifier.get(); }
  /// Drops the queued jobs unrun, asks the running one to cancel, waits until
  /// it has returned and deletes every queued result. The cancel request
  /// lasts until the next `addJob`.
  void clearJobs();
  /// `clearJobs`, then `onReset`.
  void reset();

protected:
  /// Clears the jobs, stops and joins the thread. Idempotent; the destructor
  /// of every subclass calls it before its members go.
  void stopThread();
  /// Runs on the worker thread without the lock; must not delete the job.
  /// Returns a new result or null.
  virtual std::unique_ptr<ResultInterface> processJob(JobInterface& job) = 0;
  virtual void onReset() = 0;

private:
  void run() override;
  bool isIdle();

  std::unique_ptr<qz::qzProgressNotifier> mProgressNotifier;
  std::deque<std::unique_ptr<JobInterface>> mJobs;
  std::deque<std::unique_ptr<ResultInterface>> mResults;
  qz::qzMutex mMutex;
  qz::qzWaitCondition mCondition;
  bool mStopRequested = false;
  bool mIdle = true;
  bool mStopped = false;
  bool mStarted = false;
};

} // namespace kv::client
