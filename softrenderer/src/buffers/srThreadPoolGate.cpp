#include <qzSoftwareRenderer/srThreadPoolGate.h>
#include <qzSoftwareRenderer/srThreadSafeCounter.h>

#include <immintrin.h>

#include <thread>

namespace sr {

namespace {
// Some tens of microseconds: longer than the gap between the batches of one
// frame, short enough not to burn a core when the renderer goes idle. The
// spinning thread yields now and then: with as many workers as cores (and
// the owner waiting too), a worker that lost its core would otherwise hold
// the whole batch for a scheduler time slice.
constexpr int kSpinRounds = 4096;
constexpr int kRoundsPerYield = 64;

template <class Ready>
bool spinUntil(Ready ready) {
  for (int i = 1; i <= kSpinRounds; ++i) {
    if (ready()) return true;
    if (i % kRoundsPerYield == 0)
      std::this_thread::yield();
    else
      _mm_pause();
  }
  return false;
}
} // namespace

srThreadSafeCounter::srThreadSafeCounter(std::uint32_t value) : value(value) {}

srThreadSafeCounter::~srThreadSafeCounter() = default;

void srThreadSafeCounter::getAndIncrementValue(std::uint32_t& out) {
  out = value.fetch_add(1, std::memory_order_relaxed);
}

void srThreadSafeCounter::getValue(std::uint32_t& out) { out = value.load(std::memory_order_relaxed); }

bool srThreadPoolGate::waitForBatch(std::uint64_t& seenBatch) {
  const auto released = [&] { return closed.load(std::memory_order_acquire) || batch.load(std::memory_order_acquire) != seenBatch; };
  if (!spinUntil(released)) {
    std::unique_lock lock(mutex);
    wake.wait(lock, released);
  }
  if (closed.load(std::memory_order_acquire)) return false;
  seenBatch = batch.load(std::memory_order_acquire);
  return true;
}

void srThreadPoolGate::threadDone() {
  if (running.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Taking the mutex orders this notification after the owner's last look
  // at the count, so the wake-up cannot fall between its look and its sleep.
  std::lock_guard lock(mutex);
  done.notify_one();
}

void srThreadPoolGate::releaseBatch(std::uint32_t noThreads) {
  running.store(noThreads, std::memory_order_release);
  {
    std::lock_guard lock(mutex);
    batch.fetch_add(1, std::memory_order_acq_rel);
  }
  wake.notify_all();
}

void srThreadPoolGate::waitBatchDone() {
  const auto finished = [&] { return running.load(std::memory_order_acquire) == 0; };
  if (spinUntil(finished)) return;
  std::unique_lock lock(mutex);
  done.wait(lock, finished);
}

void srThreadPoolGate::close() {
  {
    std::lock_guard lock(mutex);
    closed.store(true, std::memory_order_release);
  }
  wake.notify_all();
}

void srThreadPoolGate::reopen() { closed.store(false, std::memory_order_release); }

} // namespace sr
