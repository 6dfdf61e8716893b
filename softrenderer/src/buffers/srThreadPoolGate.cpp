#include <qzSoftwareRenderer/srThreadPoolGate.h>
#include <qzSoftwareRenderer/srThreadSafeCounter.h>

#include <immintrin.h>

#include <chrono>
#include <cstring>

#include <sched.h>

#if defined(__linux__)
#include <linux/sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace sr {

namespace {
// A short spin, some ten microseconds: back-to-back batches of one frame
// then pass without a sleep and a wake, and a spinner never holds a core for
// long. It never yields: on a machine where other work shares our cores, a
// yielding thread hands its core to that work for a whole time slice
// (milliseconds) and is not woken early when the batch it waits for comes,
// whereas a thread that sleeps is, at its wake-up.
constexpr int kSpinRounds = 256;

template <class Ready>
bool spinUntil(Ready ready) {
  for (int i = 0; i < kSpinRounds; ++i) {
    if (ready()) return true;
    _mm_pause();
  }
  return ready();
}
} // namespace

srThreadSafeCounter::srThreadSafeCounter(std::uint32_t value) : value(value) {}

srThreadSafeCounter::~srThreadSafeCounter() = default;

void srThreadSafeCounter::getAndIncrementValue(std::uint32_t& out) {
  // Release and acquire: an owner that sees every job handed out also sees
  // the workers that took them counted as running.
  out = value.fetch_add(1, std::memory_order_acq_rel);
}

void srThreadSafeCounter::getValue(std::uint32_t& out) { out = value.load(std::memory_order_acquire); }

srThreadPoolGate::srThreadPoolGate() = default;

srThreadPoolGate::~srThreadPoolGate() = default;

void srThreadPoolGate::resize(std::uint32_t noThreads) {
  const std::uint64_t current = batch.load();
  claimed = std::make_unique<std::atomic<std::uint64_t>[]>(noThreads);
  for (std::uint32_t i = 0; i < noThreads; ++i) claimed[i].store(current);
  noSlots = noThreads;
}

namespace {
// The layout of the kernel's sched_attr (its first version).
struct tSchedAttributes {
  std::uint32_t size, policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime, deadline, period;
};
} // namespace

void srThreadPoolGate::shortenTimeSlice() {
#if defined(__linux__) && defined(SYS_sched_setattr) && defined(SYS_sched_getattr)
  tSchedAttributes attributes;
  std::memset(&attributes, 0, sizeof attributes);
  if (syscall(SYS_sched_getattr, 0, &attributes, unsigned(sizeof attributes), 0u) != 0) return;
  // Only the fair policies take a slice; their nice value is kept.
  if (attributes.policy != SCHED_OTHER && attributes.policy != SCHED_BATCH) return;
  if (attributes.runtime != 0 && attributes.runtime <= kTimeSliceNs) return;
  attributes.size = sizeof attributes;
  // What the thread's children inherit stays as it was; the other flags
  // concern policies left alone above.
  attributes.flags &= SCHED_FLAG_RESET_ON_FORK;
  attributes.runtime = kTimeSliceNs;
  // A kernel without custom slices ignores the runtime or refuses the call;
  // either leaves the thread as it was.
  syscall(SYS_sched_setattr, 0, &attributes, 0u);
#endif
}

bool srThreadPoolGate::waitForBatch(std::uint64_t& seenBatch) {
  const auto released = [&] { return closed.load() || batch.load() != seenBatch; };
  if (!spinUntil(released)) {
    std::unique_lock lock(mutex);
    wake.wait(lock, released);
  }
  if (closed.load()) return false;
  seenBatch = batch.load();
  return true;
}

bool srThreadPoolGate::claim(std::uint32_t thread, std::uint64_t batchNumber) {
  // Counted as running before the slot is taken: the owner, seeing the slot
  // taken, must also see the worker running until it reports done.
  running.fetch_add(1);
  std::uint64_t last = claimed[thread].load();
  if (last < batchNumber && claimed[thread].compare_exchange_strong(last, batchNumber)) return true;
  threadDone();
  return false;
}

void srThreadPoolGate::threadDone() {
  if (running.fetch_sub(1) != 1) return;
  // Taking the mutex orders this notification after the owner's last look
  // at the count, so the wake-up cannot fall between its look and its sleep.
  std::lock_guard lock(mutex);
  done.notify_one();
}

void srThreadPoolGate::releaseBatch() {
  if (!ownerSliceShortened) {
    shortenTimeSlice();
    ownerSliceShortened = true;
  }
  {
    std::lock_guard lock(mutex);
    batch.fetch_add(1);
  }
  wake.notify_all();
}

bool srThreadPoolGate::claimLateSlots(srThreadSafeCounter& counter, std::uint32_t noJobs, tRunAs runAs,
                                      void* context) {
  const std::uint64_t current = batch.load();
  bool allClaimed = true;
  for (std::uint32_t i = 0; i < noSlots; ++i) {
    std::uint64_t last = claimed[i].load();
    if (last == current) continue;
    std::uint32_t value;
    counter.getValue(value);
    if ((value >= noJobs || runAs) && claimed[i].compare_exchange_strong(last, current)) {
      if (value >= noJobs)
        counter.getAndIncrementValue(value);
      else
        runAs(context, i);
      continue;
    }
    allClaimed = claimed[i].load() == current && allClaimed;
  }
  return allClaimed;
}

void srThreadPoolGate::waitBatchDone(srThreadSafeCounter& counter, std::uint32_t noJobs, tRunAs runAs,
                                     void* context) {
  // The owner takes part at once, in the place of the first worker that has
  // not woken, and then hands the failing increment in for every worker
  // still asleep: the batch waits only for the workers that hold a job,
  // never for a wake-up.
  const auto finished = [&] { return claimLateSlots(counter, noJobs, runAs, context) && running.load() == 0; };
  if (spinUntil(finished)) return;
  for (;;) {
    // Late claims are re-examined now and then; the last worker to finish
    // wakes the owner at once.
    {
      std::unique_lock lock(mutex);
      if (running.load() != 0) done.wait_for(lock, std::chrono::microseconds(200));
    }
    if (finished()) return;
  }
}

void srThreadPoolGate::close() {
  {
    std::lock_guard lock(mutex);
    closed.store(true);
  }
  wake.notify_all();
}

void srThreadPoolGate::reopen() { closed.store(false); }

} // namespace sr
