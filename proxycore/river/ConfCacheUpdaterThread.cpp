/*
 * Runs conf cache updates for builds on a background thread, one build at a time. Callers add or
 * withdraw build ids in mPending, and run() moves one id at a time into mCurrent and updates it.
 * mMutex guards both, together with mStop.
 */
#include <DaemonRelayCore/ConfCacheUpdaterThread.h>

#include <DaemonRelayCore/ConfCacheUpdater.h>

namespace kv::conf {

ConfCacheUpdaterThread::ConfCacheUpdaterThread(const qz::pg::qzPostgreConnectionParameters& pgParameters,
                                               qz::pg::qzPostgreConnectionPool& pgPool,
                                               const qz::elasticsearch::ESConnectionParameters& esParameters,
                                               qz::http::HttpConnectionPool& httpPool)
    : mPgParameters(pgParameters), mPgPool(pgPool), mEsParameters(esParameters), mHttpPool(httpPool) {
  startThread();
}

ConfCacheUpdaterThread::~ConfCacheUpdaterThread() {
  mMutex.lock();
  mStop = true;
  mPending.clear();
  mWaitCondition.wakeAll();
  mMutex.unlock();
  waitThread(qz::qzThread::kInfinite);
}

void ConfCacheUpdaterThread::requestConfUpdate(const std::string& buildId) {
  mMutex.lock();
  mPending.insert(buildId);
  mWaitCondition.wakeAll();
  mMutex.unlock();
}

void ConfCacheUpdaterThread::removeRequest(const std::string& buildId) {
  mMutex.lock();
  mPending.erase(buildId);
  // mCurrent is empty while the thread is idle, so without the second test an empty id could wait
  // here forever.
  while (mCurrent == buildId && !buildId.empty()) {
    mMutex.unlock();
    // Bounded steps: the update of that build ends on its own, and the
    // thread itself only ends at destruction.
    waitThread(100);
    mMutex.lock();
  }
  mMutex.unlock();
}

void ConfCacheUpdaterThread::run() {
  ConfCacheUpdater updater(mPgParameters, mPgPool, mEsParameters, mHttpPool);
  for (;;) {
    mMutex.lock();
    mCurrent.clear();
    if (mStop) {
      mMutex.unlock();
      return;
    }
    if (mPending.empty()) {
      mWaitCondition.wait(&mMutex);
      // The destructor wakes this wait with an empty set; going round again reaches the mStop
      // test.
      if (mPending.empty()) {
        mMutex.unlock();
        continue;
      }
    }
    mCurrent = *mPending.begin();
    mPending.erase(mPending.begin());
    // The update runs on a copy and without the mutex, so requests never block behind it.
    const std::string buildId = mCurrent;
    mMutex.unlock();
    updater.updateConfOfBuild(buildId);
  }
}

} // namespace kv::conf
