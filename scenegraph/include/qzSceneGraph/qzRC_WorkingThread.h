#pragma once

#include <qzSceneGraph/qzRC_WorkingThreadContext.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <qzSystem/qzThread.h>

#include <atomic>
#include <cstdint>

namespace qz {

class qzMutex;
class qzRC_SchedulerThread;
class qzWaitCondition;

/// One worker of the resource loader: takes the next request from its
/// scheduler, executes it and hands it back. Created, started, stopped and
/// deleted by its qzRC_SchedulerThread; `isIdle` is read under the scheduler's
/// worker mutex, `clearContext` only while the workers are paused.
class QZSCENEGRAPH_EXPORT qzRC_WorkingThread : public qzThread {
public:
  /// The flags and counters belong to the scheduler and are guarded by its
  /// worker mutex.
  struct SharedState {
    qzMutex* mutex;
    qzWaitCondition* condition;
    const bool* stop;
    const bool* running;
    /// Raised with every wake-up of the workers; a worker that saw it change
    /// while it looked for work looks again instead of sleeping.
    const std::uint64_t* wakeCount;
  };

  qzRC_WorkingThread(qzRC_SchedulerThread* scheduler, const SharedState& shared);
  ~qzRC_WorkingThread() override;

  bool isIdle() const { return mIdle; }
  void clearContext() { mContext.clear(); }

protected:
  void run() override;

private:
  qzRC_SchedulerThread* mScheduler;
  qzRC_WorkingThreadContext mContext;
  SharedState mShared;
  bool mIdle = true;
};

} // namespace qz
