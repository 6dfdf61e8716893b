#include "qzGuardedThread.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace qz::impl {
namespace {

// One entry per thread running guarded code, 0 when free. An entry is
// written by its own thread only, and only that thread's handler looks for
// it, so ordering within the thread is all the handler relies on.
struct GuardSlot {
  std::atomic<pid_t> mThread{0};
  std::atomic<std::uintptr_t> mStackLow{0};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<std::uintptr_t>::is_always_lock_free,
              "the signal handler reads these");

GuardSlot sSlots[qzGuardedThread::kMaxGuardedThreads];

// Ordinary paths only.
thread_local int tGuardDepth = 0;
thread_local int tSlot = -1;
thread_local std::uintptr_t tStackLow = 0;
thread_local qzGuardedThread::ThrowRecord tLastThrow;

std::size_t firstSlotOf(pid_t thread) {
  return static_cast<std::size_t>(thread) % qzGuardedThread::kMaxGuardedThreads;
}

std::uintptr_t stackLowOfThisThread() {
  if (tStackLow != 0) return tStackLow;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) tStackLow = reinterpret_cast<std::uintptr_t>(low);
  pthread_attr_destroy(&attributes);
  return tStackLow;
}

// The child of a fork is the forking thread alone, under a new id: its own
// entry follows it and the others' entries are freed.
void afterForkInChild() {
  const pid_t self = gettid();
  for (int i = 0; i < qzGuardedThread::kMaxGuardedThreads; ++i) {
    if (i == tSlot) {
      sSlots[i].mThread.store(self);
    } else {
      sSlots[i].mStackLow.store(0);
      sSlots[i].mThread.store(0);
    }
  }
}

int claimSlot() {
  static const bool sForkWatched = pthread_atfork(nullptr, nullptr, &afterForkInChild) == 0;
  (void)sForkWatched;
  const pid_t self = gettid();
  const std::uintptr_t stackLow = stackLowOfThisThread();
  const std::size_t first = firstSlotOf(self);
  for (std::size_t i = 0; i < qzGuardedThread::kMaxGuardedThreads; ++i) {
    const std::size_t index = (first + i) % qzGuardedThread::kMaxGuardedThreads;
    GuardSlot& slot = sSlots[index];
    pid_t expected = 0;
    if (slot.mThread.load(std::memory_order_relaxed) != 0 || !slot.mThread.compare_exchange_strong(expected, self))
      continue;
    slot.mStackLow.store(stackLow);
    return static_cast<int>(index);
  }
  return -1;
}

} // namespace

bool qzGuardedThread::IsGuarding() { return tGuardDepth > 0; }

bool qzGuardedThread::EnterGuard() {
  if (tGuardDepth++ > 0) return true;
  tSlot = claimSlot();
  return tSlot >= 0;
}

void qzGuardedThread::LeaveGuard() {
  if (--tGuardDepth > 0 || tSlot < 0) return;
  sSlots[tSlot].mStackLow.store(0);
  sSlots[tSlot].mThread.store(0);
  tSlot = -1;
}

bool qzGuardedThread::FindGuardFromSignal(std::uintptr_t& stackLow) {
  stackLow = 0;
  const pid_t self = gettid();
  const std::size_t first = firstSlotOf(self);
  for (std::size_t i = 0; i < kMaxGuardedThreads; ++i) {
    const GuardSlot& slot = sSlots[(first + i) % kMaxGuardedThreads];
    if (slot.mThread.load() != self) continue;
    stackLow = slot.mStackLow.load();
    return true;
  }
  return false;
}

void qzGuardedThread::RecordThrow(const void* object, const std::type_info* type) {
  ThrowRecord& record = tLastThrow;
  record.object = object;
  record.type = type;
  void* frames[qzStackTrace::kMaxFrames + 2];
  const int count = qzStackTrace::Capture(frames, qzStackTrace::kMaxFrames + 2);
  // Leave out this function and the hook.
  const int skip = count > 2 ? 2 : count;
  record.count = count - skip;
  for (int i = 0; i < record.count; ++i) record.frames[i] = frames[i + skip];
}

qzGuardedThread::ThrowRecord& qzGuardedThread::LastThrow() { return tLastThrow; }

} // namespace qz::impl
