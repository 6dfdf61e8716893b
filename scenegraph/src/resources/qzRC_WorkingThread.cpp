#include <qzSceneGraph/qzRC_SchedulerThread.h>
#include <qzSceneGraph/qzRC_WorkingThread.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

namespace qz {

qzRC_WorkingThread::qzRC_WorkingThread(qzRC_SchedulerThread* scheduler, const SharedState& shared)
    : mScheduler(scheduler), mShared(shared) {}

qzRC_WorkingThread::~qzRC_WorkingThread() = default;

void qzRC_WorkingThread::run() {
  mShared.mutex->lock();
  mIdle = true;
  while (!*mShared.stop) {
    if (!*mShared.running) {
      mShared.condition->wait(mShared.mutex);
      continue;
    }
    const std::uint64_t wakesBefore = *mShared.wakeCount;
    qzRequestInterface* request = mScheduler->nextRequest(*mShared.mutex, mIdle);
    if (request) {
      request->execute(&mContext);
      mScheduler->onRequestFinished(request);
      mShared.mutex->lock();
      mIdle = true;
      continue;
    }
    // nextRequest lets go of the mutex while it walks the pending list: a wake
    // that came meanwhile would be lost if the worker slept now.
    if (!*mShared.stop && wakesBefore == *mShared.wakeCount) mShared.condition->wait(mShared.mutex);
  }
  mShared.mutex->unlock();
}

} // namespace qz
