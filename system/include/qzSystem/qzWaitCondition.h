#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <memory>

namespace qz {

class qzMutex;
class qzWaitConditionPrivate;

/// Lets threads sleep until another thread wakes them, always together with a
/// qzMutex that guards the waited-for state. Wakes that come while nobody
/// waits are lost and spurious wakes happen: wait in a loop on your own
/// predicate. Any number of threads may wait; `wakeOne` and `wakeAll` may be
/// called with or without the mutex held.
///
/// Two implementations sit behind it: the platform's condition variables and an
/// emulation with two events. Conditions created before `FindBestImplementation`
/// (called by the library's full initialisation) use the emulation, and every
/// condition keeps the implementation it was created with.
class QZSYSTEM_EXPORT qzWaitCondition {
public:
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

  qzWaitCondition();
  virtual ~qzWaitCondition();
  qzWaitCondition(const qzWaitCondition&) = delete;
  qzWaitCondition& operator=(const qzWaitCondition&) = delete;

  /// `mutex` must be locked once by the calling thread; it is released while
  /// sleeping and locked again on return. False on time-out.
  bool wait(qzMutex* mutex, std::uint32_t milliseconds = kInfinite);
  void wakeOne();
  void wakeAll();

  /// Chooses the implementation for every wait condition created afterwards.
  static void FindBestImplementation();

private:
  std::unique_ptr<qzWaitConditionPrivate> mImpl;
};

namespace impl {

/// The implementation that new wait conditions get. The library chooses it once
/// at full initialisation.
enum class WaitConditionImplementation { EventEmulation, ConditionVariable };
QZSYSTEM_EXPORT WaitConditionImplementation GetWaitConditionImplementation();

} // namespace impl
} // namespace qz
