/*
 * Holds at most one lock on a mutex until scope end; mLocked lets an early unlock leave the
 * destructor nothing to do.
 */
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>

namespace qz {

qzMutexLocker::qzMutexLocker(qzMutex& mutex, bool lockNow) : mMutex(&mutex) {
  if (lockNow) lock();
}

qzMutexLocker::~qzMutexLocker() { unlock(); }

void qzMutexLocker::lock() {
  if (mLocked) return;
  mMutex->lock();
  mLocked = true;
}

void qzMutexLocker::unlock() {
  if (!mLocked) return;
  mMutex->unlock();
  mLocked = false;
}

} // namespace qz
