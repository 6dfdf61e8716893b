#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <atomic>
#include <cstdint>

namespace sr {

/// The job counter of a worker pool: workers take job numbers from it one at
/// a time. One atomic read-and-increment per job: under a mutex, fifteen
/// workers taking short jobs queue on the lock and sleep in the kernel.
/// `setValue` is for times when no worker runs.
class QZSOFTWARERENDERER_EXPORT srThreadSafeCounter {
public:
  explicit srThreadSafeCounter(std::uint32_t value = 0);
  virtual ~srThreadSafeCounter();

  void getAndIncrementValue(std::uint32_t& out);
  void getValue(std::uint32_t& out);
  void setValue(std::uint32_t newValue) { value.store(newValue, std::memory_order_relaxed); }

private:
  std::atomic<std::uint32_t> value;
};

} // namespace sr
