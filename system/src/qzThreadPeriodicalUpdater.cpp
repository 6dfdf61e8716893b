#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzThreadPeriodicalUpdater.h>

#include <algorithm>

namespace qz {

qzThreadPeriodicalUpdater::qzThreadPeriodicalUpdater(std::uint32_t periodSeconds)
    : mPeriodMs(std::clamp<std::uint32_t>(periodSeconds, 1u, 0xFFFFFFFFu / 1000u) * 1000u) {
  startThread(nullptr);
}

qzThreadPeriodicalUpdater::~qzThreadPeriodicalUpdater() {
  {
    qzMutexLocker locker(mMutex);
    mStop.store(true);
    mCondition.wakeAll();
  }
  waitThread(kInfinite);
}

void qzThreadPeriodicalUpdater::addCallback(tCallback callback, void* userData) {
  qzMutexLocker locker(mMutex);
  mCallbacks.emplace_back(callback, userData);
  mRoundPending = true;
  mCondition.wakeAll();
}

void qzThreadPeriodicalUpdater::removeCallback(tCallback callback, void* userData) {
  qzMutexLocker locker(mMutex);
  const auto found =
      std::find(mCallbacks.begin(), mCallbacks.end(), std::make_pair(callback, userData));
  if (found != mCallbacks.end()) mCallbacks.erase(found);
}

void qzThreadPeriodicalUpdater::run() {
  qzMutexLocker locker(mMutex);
  while (!mStop.load()) {
    // A wake is lost when this thread is not waiting yet, so a callback added
    // right after construction would wait a whole period for its first round.
    if (!mRoundPending)
      mCondition.wait(&mMutex, mCallbacks.empty() ? qzWaitCondition::kInfinite : mPeriodMs);
    mRoundPending = false;
    for (const auto& [callback, userData] : mCallbacks) callback(userData);
  }
}

} // namespace qz
