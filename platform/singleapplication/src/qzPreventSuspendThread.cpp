#include <qzSingleApplication/qzPreventSuspendThread.h>

#include "qzLogindInhibitor.h"

#include <qzSystem/qzMutexLocker.h>

#include <memory>

namespace qz {

namespace {

// The default step: one block inhibitor held while the wish is true. The
// holder lives in the closure, so it goes with the thread object.
qzPreventSuspendThread::tApplyFunction logindStep() {
  auto holder = std::make_shared<impl::qzLogindInhibitor>();
  return [holder](bool keepAwake) {
    if (keepAwake)
      holder->take("sleep:idle", "The local servers are running", "block");
    else
      holder->release();
  };
}

} // namespace

qzPreventSuspendThread::qzPreventSuspendThread(bool keepAwake, tApplyFunction apply)
    : mKeepAwake(keepAwake), mApply(apply ? std::move(apply) : logindStep()) {}

qzPreventSuspendThread::~qzPreventSuspendThread() { waitThread(kInfinite); }

void qzPreventSuspendThread::setKeepAwake(bool keepAwake) {
  qzMutexLocker locker(mMutex);
  if (keepAwake == mKeepAwake) return;
  mKeepAwake = keepAwake;
  mWake.wakeAll();
}

bool qzPreventSuspendThread::getKeepAwake() const {
  qzMutexLocker locker(mMutex);
  return mKeepAwake;
}

void qzPreventSuspendThread::requestStop() {
  qzMutexLocker locker(mMutex);
  mRunning = false;
  mWake.wakeAll();
}

void qzPreventSuspendThread::run() {
  // The step may block on the system bus: it runs without the mutex, so
  // the setters never wait for it. A change made meanwhile skips the wait.
  mMutex.lock();
  while (mRunning) {
    const bool wish = mKeepAwake;
    mMutex.unlock();
    mApply(wish);
    mMutex.lock();
    if (mRunning && wish == mKeepAwake) mWake.wait(&mMutex, kRenewalMs);
  }
  mMutex.unlock();
  // A stopped thread holds nothing back.
  mApply(false);
}

} // namespace qz
