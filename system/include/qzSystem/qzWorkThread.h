#pragma once

#include <qzSystem/qzSystemExport.h>
#include <qzSystem/qzThread.h>

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>

namespace qz {

class qzJob;
class qzMutex;
class qzWaitCondition;

/// A thread with a first-in, first-out queue of jobs that a subclass handles
/// one at a time in processJob.
///
/// Producers fill the queue inside a wake bracket:
///   thread.beginWake(); thread.addJob(a); thread.addJob(b); thread.endWake();
/// endWake returns only when no job is being processed, so a producer can
/// also replace the pending work atomically (beginWake, clearJobs, addJob,
/// endWake). Jobs added outside a bracket wait for the next endWake.
///
/// The owner starts the thread (startThread) and must call stop before
/// destroying it.
class QZSYSTEM_EXPORT qzWorkThread : public qzThread {
public:
  qzWorkThread();
  /// Frees the queue's nodes only; the jobs are not touched.
  ~qzWorkThread() override;

  /// Appends a job; call it between beginWake (or lock) and endWake (or
  /// unlock).
  void addJob(qzJob* job);
  /// Locks the queue.
  void beginWake();
  void lock();
  /// Waits for the job in progress to finish, then unlocks the queue and
  /// wakes the thread, which processes the queue until it is empty.
  void endWake();
  /// Unlocks the queue without waking the thread.
  void unlock();
  /// Calls onDelete on every queued job, in queue order, and empties the
  /// queue; call it between lock and unlock.
  void clearJobs();

  /// Asks the thread to end (queued jobs are left unprocessed) and waits
  /// for it.
  virtual void stop();

protected:
  void run() override;
  /// Handles one job, without the queue lock.
  virtual void processJob(qzJob* job) = 0;
  /// True once stop was called; a long processJob may end early on it.
  bool mustStop() const;
  void setIdle(bool idle);

private:
  std::unique_ptr<qzWaitCondition> mCondition;
  std::unique_ptr<qzMutex> mQueueMutex;
  std::unique_ptr<qzMutex> mJobMutex;
  std::atomic<bool> mMustStop;
  std::atomic<bool> mIdle;
  std::list<qzJob*> mQueue;
};

} // namespace qz
