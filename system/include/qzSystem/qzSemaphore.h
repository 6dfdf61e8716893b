#pragma once

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzSystemExport.h>
#include <qzSystem/qzWaitCondition.h>

#include <atomic>
#include <cstdint>

namespace qz {

/// A counting semaphore without upper bound. `acquire` waits without time
/// limit until the requested number of resources is free; any thread may
/// acquire and release.
class QZSYSTEM_EXPORT qzSemaphore {
public:
  explicit qzSemaphore(std::uint32_t resources = 0);
  ~qzSemaphore();
  qzSemaphore(const qzSemaphore&) = delete;
  qzSemaphore& operator=(const qzSemaphore&) = delete;

  void acquire(std::uint32_t n = 1);
  void release(std::uint32_t n = 1);
  /// The free count at the moment of the call; may change right after.
  std::uint32_t getNoResources() const { return mResources.load(std::memory_order_relaxed); }

private:
  qzMutex mMutex;
  qzWaitCondition mCondition;
  std::atomic<std::uint32_t> mResources;
};

} // namespace qz
