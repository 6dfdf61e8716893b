#pragma once

#include <qzSceneGraph/qzRC_RequestListTemplate.h>
#include <qzSceneGraph/qzRequestInterface.h>
#include <qzSceneGraph/qzResourceRequestClientInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <qzSystem/qzHighResTimer.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutex2.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

class qzEngineInterface;
class qzRC_WorkingThread;

class qzRC_FinalizeClock;

/// The background resource loader. Request clients hand it requests on its
/// own thread (`run`): it merges them with the queued ones, sorts them by
/// priority and feeds a pool of workers within a CPU-memory budget; the main
/// thread finalizes finished requests within a per-frame time budget
/// (`finalizeRequests`).
///
/// Ownership: it owns every request handed to it and its workers, not its
/// clients. Threads: the owner (main thread) constructs it, sets the clients,
/// starts the thread (`startThread`), finalizes, pauses, resumes, flushes and
/// destroys it; `notifyScheduler`, the memory and count getters may be called
/// from any thread. Requests stay queued across `pause`; `stop` is final.
class QZSCENEGRAPH_EXPORT qzRC_SchedulerThread : public qzThread {
public:
  using tPendingList = qzRC_RequestListTemplate<tRequestList, qzMutex>;
  using tFinalizeList = qzRC_RequestListTemplate<tRequestList, qzMutex2>;

  static constexpr std::uint64_t kDefaultMaxThreadMemory = 0x19000000; // 400 MiB

  explicit qzRC_SchedulerThread(unsigned workerCount);
  ~qzRC_SchedulerThread() override;

  /// The pool only grows; below 1 counts as 1.
  void setWorkerQty(unsigned count);
  unsigned getWorkerQty() const { return unsigned(mWorkers.size()); }
  /// Ignored while the thread runs.
  void setResourceRequestClients(const std::vector<qzResourceRequestClientInterface*>& clients);
  /// Below 1 (as a signed value) becomes 1.
  void setMaxThreadMemory(std::uint64_t bytes);
  void getThreadMemoryInfo(std::uint64_t& current, std::uint64_t& max);
  /// The snapshot of the last build pass.
  void getRequestCount(std::uint64_t& pending, std::uint64_t& working, std::uint64_t& finalize,
                       std::uint64_t& directFinalize, std::uint64_t& deferred, bool& building) const;

  void notifyScheduler();
  /// Returns once the scheduler thread and every worker are idle.
  void pause();
  void resume();
  void stop();
  /// Pauses, deletes every queued or picked request (without `onFinished`) and clears
  /// the workers' contexts; stays paused.
  void flushRequests();

  void mainthread_onEngineUpdate(qzEngineInterface* engine);
  void mainthread_retrieveData(qzEngineInterface* engine);
  /// Finalizes available requests until `budgetMs` is spent; the first
  /// attempt of a call always runs. Main thread.
  void finalizeRequests(qzEngineInterface* engine, unsigned budgetMs);
  /// The next `finalizeRequests` runs without time limit (one shot).
  void debugFlushAllFinalize();
  /// While set, `finalizeRequests` does nothing unless a flush-all is pending.
  void debugSetBlockFinalize(bool block);
  /// Null restores the monotonic clock. The clock must outlive its use.
  void setFinalizeClock(qzRC_FinalizeClock* clock);

  // Used by the workers.
  /// Called with the worker mutex held and `batch` empty. Takes up to `most`
  /// requests, in the order that as many calls for one would take them (a
  /// smaller share while the pending list is short, so that a few requests
  /// spread over the workers), into `batch` and returns with the mutex
  /// unlocked and `idle` false; or takes none and returns with it held and
  /// `idle` true. The mutex is let go while the pending list is waited for
  /// (`idle` false meanwhile). The caller runs them with `executeRequests`
  /// and hands them to `onRequestsFinished`.
  void nextRequests(qzMutex& workerMutex, bool& idle, std::vector<qzRequestInterface*>& batch, std::size_t most);
  /// nextRequests for one request: the request, or null with the mutex held.
  qzRequestInterface* nextRequest(qzMutex& workerMutex, bool& idle);
  /// Executes a batch in its order on the calling worker, except a request
  /// that a build pass cancelled before its turn came.
  void executeRequests(const std::vector<qzRequestInterface*>& batch, qzRC_WorkingThreadContext* context);
  /// Files executed requests for finalizing, in their order, with one trip
  /// through the lists' locks; a request cancelled while it executed is
  /// deleted. Empties `batch`.
  void onRequestsFinished(std::vector<qzRequestInterface*>& batch);
  /// onRequestsFinished for one request.
  void onRequestFinished(qzRequestInterface* request);

protected:
  void run() override;
  void buildRequests(tRequestList& newRequests, bool& needUpdate);
  /// Files the requests of a build pass (emptying the list): immediate ones
  /// in the direct-finalize list, the others in the pending list, each list
  /// sorted again.
  void queueNewRequests(tRequestList& newRequests);
  void clearRequests();
  bool testAndAddCurrentMemoryCounter(std::uint64_t bytes);
  void decrementCurrentMemoryCounter(std::uint64_t bytes);

private:
  void releaseRequestMemory(qzRequestInterface* request);
  void wakeWorkers();
  /// With the working list locked: a request joins it.
  void noteWorkingPriority(const qzRequestInterface::RequestPriority& priority);
  /// With the working list locked: the highest priority and its count from the list.
  void recomputeHighestWorking();
  void recordCounts();
  /// A new request of a build pass on its way through the lists.
  struct Merge {
    tRequestList::iterator position;
    qzRequestInterface::RequestCompareType decision = qzRequestInterface::RCT_UNRELATED;
    bool decided = false;
  };
  /// One merge step of each undecided request of the slice against one
  /// list, under the list's mutex.
  template <class List> void mergeWith(List& list, int kind, std::vector<Merge>& slice);
  /// The same for one request, with the list locked; true when decided.
  template <class List>
  bool mergeLocked(List& list, int kind, qzRequestInterface* request,
                   qzRequestInterface::RequestCompareType& decision);
  template <class List> void deleteAll(List& list);

  std::uint64_t mMaxThreadMemory = kDefaultMaxThreadMemory;
  std::uint64_t mCurrentThreadMemory = 0;
  std::atomic<std::uint64_t> mPendingCount{0};
  std::atomic<std::uint64_t> mWorkingCount{0};
  std::atomic<std::uint64_t> mFinalizeCount{0};
  std::atomic<std::uint64_t> mDirectFinalizeCount{0};
  std::atomic<std::uint64_t> mDeferredCount{0};
  tRequestList mToFinalize;
  std::size_t mPickPosition = 0;
  std::vector<qzResourceRequestClientInterface*> mClients;
  // Guarded by the working list's lock: the highest priority in the list,
  // or higher while stale (a request was cancelled out of it since), and how
  // many requests of the list have exactly that priority (while not stale).
  qzRequestInterface::RequestPriority mHighestWorkingPriority;
  std::size_t mHighestWorkingCount = 0;
  bool mHighestWorkingStale = false;
  // Guarded by the pending list's lock: no worker request in the pending list
  // needs fewer bytes, and no request of another threading policy is in it
  // unless this is 0. Lowered as requests are queued, made exact by a walk
  // that sees the whole list, 0 after a priority update pass.
  std::uint64_t mPendingFloor = 0;
  tPendingList mPendingList;
  tPendingList mWorkingList;
  tFinalizeList mFinalizeList;
  tFinalizeList mDirectFinalizeList;
  tFinalizeList mDeferredList;
  std::vector<qzRC_WorkingThread*> mWorkers;
  qzMutex mMemoryMutex;
  qzMutex mSchedulerMutex;
  qzWaitCondition mSchedulerCondition;
  qzMutex mWorkerMutex;
  qzWaitCondition mWorkerCondition;
  qzHighResTimer mFinalizeTimer;
  qzRC_FinalizeClock* mFinalizeClock = nullptr;
  // Guarded by the direct-finalize list's lock (set) and the main thread (read).
  std::atomic<bool> mDirectFinalizePending{false};
  // Guarded by the pending list's lock; read by getRequestCount.
  std::atomic<bool> mBuilding{false};
  // Guarded by the scheduler mutex.
  bool mSchedulerStop = false;
  bool mSchedulerRunning = true;
  bool mWakePending = false;
  bool mSchedulerIdle = true;
  // Guarded by the worker mutex.
  bool mWorkersStop = false;
  bool mWorkersRunning = true;
  std::uint64_t mWorkerWakeCount = 0;
  // Main thread only.
  bool mBlockFinalize = false;
  bool mFlushAllFinalize = false;
};

} // namespace qz
