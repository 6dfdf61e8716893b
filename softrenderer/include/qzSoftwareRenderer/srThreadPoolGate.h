#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace sr {

class srThreadSafeCounter;

/// Where the workers of one pool park between batches, and how a batch is
/// handed to them and taken back. Starting a system thread per worker and
/// batch costs about half a millisecond at 15 threads, and a frame runs
/// about ten batches; parked workers cost a wake-up. A worker spins a few
/// microseconds before it sleeps, so that the back-to-back batches of one
/// frame do not pay a sleep and a wake each; no thread yields while it
/// waits (a yield gives the core to other work for a whole time slice).
///
/// Its threads ask for short time slices (`shortenTimeSlice`). With the
/// default slice (some 3 ms), on processors that other work keeps busy, a
/// thread woken for a batch, or the owner woken at its end, waits for the
/// running program's slice to end, and a thread taken off a processor in
/// the middle of a job holds the batch's end for the slices of every thread
/// queued before it: each batch of a frame lost a few milliseconds that way.
/// A short slice wakes them at once and returns them soon.
///
/// Every worker takes part in every batch exactly once: it claims its slot,
/// takes jobs until the counter runs past the last one (that last, failing
/// increment is its part of the count of jobs plus threads) and reports
/// done. The owner takes part from the release on: it claims the slot of a
/// worker that has not woken yet and runs its part under its thread index,
/// then claims the slots still unclaimed once every job is handed out and
/// makes their failing increments, so that a batch waits only for the
/// workers that run its jobs, never for a wake-up (on a busy machine a
/// woken worker may wait milliseconds for a processor).
///
/// The pool's owner calls `resize`, `releaseBatch` and `waitBatchDone`, one
/// batch at a time; each worker calls `waitForBatch`, `claim` and, when it
/// claimed, `threadDone`.
class QZSOFTWARERENDERER_EXPORT srThreadPoolGate {
public:
  srThreadPoolGate();
  ~srThreadPoolGate();
  srThreadPoolGate(const srThreadPoolGate&) = delete;
  srThreadPoolGate& operator=(const srThreadPoolGate&) = delete;

  /// Owner side, while no worker runs: one slot per worker.
  void resize(std::uint32_t noThreads);

  /// Asks the scheduler for time slices of kTimeSliceNs for the calling
  /// thread (Linux 6.12 and later; elsewhere nothing changes). Each worker
  /// calls it as its system thread starts; `releaseBatch` calls it for the
  /// owner at the gate's first batch, and the owner's thread keeps it (given
  /// back after each batch, frames on busy processors lost what the slice
  /// gains); threads and processes the owner starts afterwards
  /// inherit it, as they inherit its nice value. The policy, the nice value,
  /// the reset-on-fork flag and so the share of processor time stay as they
  /// were, and a thread already given a shorter slice keeps its own. A
  /// refusal (an older kernel, a seccomp filter) leaves the thread as it was
  /// and is not reported.
  static void shortenTimeSlice();
  /// The slice asked for: a few tiles' work.
  static constexpr std::uint64_t kTimeSliceNs = 200'000;
  /// Worker side: blocks until a batch newer than `seenBatch` is released
  /// (true, `seenBatch` updated) or the gate is closed (false).
  bool waitForBatch(std::uint64_t& seenBatch);
  /// True when worker `thread` takes part in `batch`; false when the owner
  /// already took its slot.
  bool claim(std::uint32_t thread, std::uint64_t batch);
  void threadDone();

  /// Owner side: lets the parked workers run one batch.
  void releaseBatch();
  /// Runs the part of worker `thread` on the owner's thread.
  using tRunAs = void (*)(void* context, std::uint32_t thread);
  /// Returns when every slot of the batch is claimed and every worker that
  /// claimed has reported done. The first worker found not yet woken while
  /// jobs remain has its part run by the owner through `runAs`, under its
  /// thread index.
  void waitBatchDone(srThreadSafeCounter& counter, std::uint32_t noJobs, tRunAs runAs, void* context);
  /// Makes every `waitForBatch` return false; `reopen` undoes it once the
  /// workers have ended.
  void close();
  void reopen();
  /// The number of the last released batch; a worker started now waits for
  /// the next one.
  std::uint64_t currentBatch() const { return batch.load(); }

private:
  bool claimLateSlots(srThreadSafeCounter& counter, std::uint32_t noJobs, tRunAs runAs, void* context);

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::atomic<std::uint64_t> batch{0};
  std::atomic<std::uint32_t> running{0};
  std::atomic<bool> closed{false};
  // Per worker, the last batch whose slot was claimed (by it or the owner).
  std::unique_ptr<std::atomic<std::uint64_t>[]> claimed;
  std::uint32_t noSlots = 0;
  bool ownerSliceShortened = false;
};

} // namespace sr
