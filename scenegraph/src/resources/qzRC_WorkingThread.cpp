#include <qzSceneGraph/qzRC_SchedulerThread.h>
#include <qzSceneGraph/qzRC_WorkingThread.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

#include "resources/qzRC_OpenFileCache.h"

#include <vector>

namespace qz {

qzRC_WorkingThread::qzRC_WorkingThread(qzRC_SchedulerThread* scheduler, const SharedState& shared)
    : mScheduler(scheduler), mShared(shared) {}

qzRC_WorkingThread::~qzRC_WorkingThread() = default;

void qzRC_WorkingThread::run() {
  // Requests are taken a few at a time: one trip through the loader's locks
  // for several reads, or the workers queue on those locks one request at a
  // time.
  constexpr std::size_t kBatch = 8;
  std::vector<qzRequestInterface*> batch;
  mShared.mutex->lock();
  mIdle = true;
  while (!*mShared.stop) {
    if (!*mShared.running) {
      mShared.condition->wait(mShared.mutex);
      continue;
    }
    const std::uint64_t wakesBefore = *mShared.wakeCount;
    mScheduler->nextRequests(*mShared.mutex, mIdle, batch, kBatch);
    if (!batch.empty()) {
      const qzRC_OpenFileCache::Scope files(mContext);
      mScheduler->executeRequests(batch, &mContext);
      mScheduler->onRequestsFinished(batch);
      mShared.mutex->lock();
      mIdle = true;
      continue;
    }
    // nextRequests lets go of the mutex while it walks the pending list: a wake
    // that came meanwhile would be lost if the worker slept now.
    if (!*mShared.stop && wakesBefore == *mShared.wakeCount) mShared.condition->wait(mShared.mutex);
  }
  mShared.mutex->unlock();
}

} // namespace qz
