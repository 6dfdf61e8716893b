#pragma once

#include "qzWaitConditionPrivate.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <sys/types.h>

namespace qz {

// The wait condition built from two events, for platforms without condition
// variables: an auto-reset event wakes one waiter, a manual-reset event wakes
// all of them, and the set of threads that already consumed the current
// wake-all tells the last one to reset it.
class qzWaitConditionPrivateEvent final : public qzWaitConditionPrivate {
public:
  bool wait(qzMutexData* section, std::uint32_t milliseconds) override;
  void wakeAll() override;
  void wakeOne() override;

private:
  // The two events, with the semantics of kernel events: setting the
  // manual-reset event releases every thread waiting at that moment even if it
  // is reset before they run; the auto-reset one releases exactly one waiter
  // or stays set until one comes.
  class Events {
  public:
    enum class Outcome { AutoReset, ManualReset, TimedOut };
    Outcome waitEither(std::uint32_t milliseconds);
    void setAutoReset();
    void setManualReset();
    void resetManualReset();

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mAutoSet = false;
    bool mManualSet = false;
    unsigned long long mManualGeneration = 0;
  };

  std::mutex mSection;
  int mWaiters = 0;
  std::set<pid_t> mConsumedWakeAll;
  Events mEvents;
};

} // namespace qz
