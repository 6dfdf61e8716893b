/*
 * Runs a worker loop that sleeps on a condition, calls `doWork` with the mutex released and then
 * marks itself idle, until `stopThread` sets the stop flag and joins it.
 */
#include <KalKernel/WorkThread.h>

#include <QMutexLocker>

namespace kal {

WorkThread::WorkThread() : QThread(nullptr) {}

WorkThread::~WorkThread() { WorkThread::stopThread(); }

void WorkThread::stopThread() {
  {
    QMutexLocker lock(&mMutex);
    mStop = true;
    mCondition.wakeAll();
  }
  wait();
}

void WorkThread::wakeForWork() {
  QMutexLocker lock(&mMutex);
  mIdle.store(false);
  mCondition.wakeAll();
}

void WorkThread::run() {
  mMutex.lock();
  for (;;) {
    // Tested before waiting too: a stop signalled during `doWork` finds no waiter, and the loop
    // would otherwise sleep for good.
    if (mStop) break;
    mCondition.wait(&mMutex);
    if (mStop) break;
    mMutex.unlock();
    doWork();
    mIdle.store(true);
    mMutex.lock();
  }
  mMutex.unlock();
}

} // namespace kal
