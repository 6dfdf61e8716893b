#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sr {

/// Where the workers of one pool park between batches. Starting a system
/// thread per worker and batch costs about half a millisecond at 15 threads,
/// and a frame runs about ten batches; parked workers cost a wake-up. A
/// worker spins briefly before it sleeps, so that the back-to-back batches
/// of one frame do not pay a sleep and a wake each.
///
/// The pool's owner calls `releaseBatch` and `waitBatchDone`, one batch at a
/// time; each worker calls `waitForBatch` and, after its share, `threadDone`.
class QZSOFTWARERENDERER_EXPORT srThreadPoolGate {
public:
  srThreadPoolGate() = default;
  srThreadPoolGate(const srThreadPoolGate&) = delete;
  srThreadPoolGate& operator=(const srThreadPoolGate&) = delete;

  /// Worker side: blocks until a batch newer than `seenBatch` is released
  /// (true, `seenBatch` updated) or the gate is closed (false).
  bool waitForBatch(std::uint64_t& seenBatch);
  void threadDone();

  /// Owner side: lets `noThreads` parked workers run one batch.
  void releaseBatch(std::uint32_t noThreads);
  /// Returns when every released worker has called `threadDone`.
  void waitBatchDone();
  /// Makes every `waitForBatch` return false; `reopen` undoes it once the
  /// workers have ended.
  void close();
  void reopen();
  /// The number of the last released batch; a worker started now waits for
  /// the next one.
  std::uint64_t currentBatch() const { return batch.load(std::memory_order_acquire); }

private:
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::atomic<std::uint64_t> batch{0};
  std::atomic<std::uint32_t> running{0};
  std::atomic<bool> closed{false};
};

} // namespace sr
