#include "qzWaitConditionPrivateEvent.h"

#include "qzMutexData.h"

#include <qzSystem/qzWaitCondition.h>

#include <chrono>
#include <unistd.h>

namespace qz {

qzWaitConditionPrivateEvent::Events::Outcome
qzWaitConditionPrivateEvent::Events::waitEither(std::uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mMutex);
  const unsigned long long generation = mManualGeneration;
  // The auto-reset event is looked at first, as a wait on both events returns
  // the first one that is set.
  const auto released = [&] { return mAutoSet || mManualSet || mManualGeneration != generation; };
  if (milliseconds == qzWaitCondition::kInfinite) {
    mChanged.wait(lock, released);
  } else if (!mChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), released)) {
    return Outcome::TimedOut;
  }
  if (mAutoSet) {
    mAutoSet = false;
    return Outcome::AutoReset;
  }
  return Outcome::ManualReset;
}

void qzWaitConditionPrivateEvent::Events::setAutoReset() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mAutoSet = true;
  }
  mChanged.notify_all();
}

void qzWaitConditionPrivateEvent::Events::setManualReset() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mManualSet = true;
    ++mManualGeneration;
  }
  mChanged.notify_all();
}

void qzWaitConditionPrivateEvent::Events::resetManualReset() {
  std::lock_guard<std::mutex> lock(mMutex);
  mManualSet = false;
}

bool qzWaitConditionPrivateEvent::wait(qzMutexData* section, std::uint32_t milliseconds) {
  {
    std::lock_guard<std::mutex> lock(mSection);
    ++mWaiters;
  }
  pthread_mutex_unlock(&section->mutex);

  const Events::Outcome outcome = mEvents.waitEither(milliseconds);
  {
    std::lock_guard<std::mutex> lock(mSection);
    --mWaiters;
    if (outcome == Events::Outcome::ManualReset) {
      // The last waiter of a wake-all resets the event; a thread that comes
      // back for the same wake-all resets it too, so it cannot spin on it.
      const bool firstTime = mConsumedWakeAll.insert(gettid()).second;
      if (!firstTime || mWaiters == 0) {
        mConsumedWakeAll.clear();
        mEvents.resetManualReset();
      }
    } else if (outcome == Events::Outcome::AutoReset) {
      mEvents.resetManualReset();
    }
  }

  pthread_mutex_lock(&section->mutex);
  return outcome != Events::Outcome::TimedOut;
}

void qzWaitConditionPrivateEvent::wakeAll() {
  std::lock_guard<std::mutex> lock(mSection);
  mConsumedWakeAll.clear();
  if (mWaiters > 0) mEvents.setManualReset();
}

void qzWaitConditionPrivateEvent::wakeOne() {
  int waiters;
  {
    std::lock_guard<std::mutex> lock(mSection);
    waiters = mWaiters;
  }
  mEvents.resetManualReset();
  if (waiters > 0) mEvents.setAutoReset();
}

} // namespace qz
