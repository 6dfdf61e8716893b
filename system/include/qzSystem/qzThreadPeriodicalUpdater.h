#pragma once

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzSystemExport.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace qz {

/// A thread that calls registered callbacks, in registration order, once per
/// period while it has any, and sleeps without limit while it has none. It
/// starts when constructed and is stopped and joined by the destructor.
///
/// Callbacks run on the updater's thread with its mutex held: a callback must
/// not add or remove callbacks of the same updater. After `removeCallback`
/// returns, the removed callback is not running. Any thread may add or remove.
class QZSYSTEM_EXPORT qzThreadPeriodicalUpdater : public qzThread {
public:
  using tCallback = void (*)(void* userData);

  /// Periods of 0 and 1 second both give 1 second.
  explicit qzThreadPeriodicalUpdater(std::uint32_t periodSeconds);
  ~qzThreadPeriodicalUpdater() override;

  /// Appends the pair (duplicates allowed) and runs a round of all callbacks at once.
  void addCallback(tCallback callback, void* userData);
  /// Removes the first registration equal in both function and data, if any.
  void removeCallback(tCallback callback, void* userData);

protected:
  void run() override;

private:
  std::vector<std::pair<tCallback, void*>> mCallbacks;
  qzMutex mMutex;
  qzWaitCondition mCondition;
  std::uint32_t mPeriodMs;
  std::atomic<bool> mStop{false};
  bool mRoundPending = false; // guarded by mMutex
};

} // namespace qz
