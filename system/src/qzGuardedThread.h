#pragma once

#include "qzStackTrace.h"

#include <cstdint>
#include <typeinfo>

namespace qz::impl {

// What the crash guard keeps for the calling thread, shared with the throw
// hook: whether the thread runs guarded code, the low end of its stack, and
// the stack of its last throw while it did. Every member acts on the calling
// thread only.
//
// The signal handler learns about its thread without reading thread-local
// storage: the library may be loaded after start-up, and then its
// thread-local block is made on a thread's first use, which allocates. The
// outermost guard of a thread therefore also enters the thread in a fixed
// table of atomics, which the handler searches by kernel thread id.
class qzGuardedThread {
public:
  struct ThrowRecord {
    void* frames[qzStackTrace::kMaxFrames];
    int count = 0;
    // What was thrown, to tell this throw's stack from the one of an earlier
    // exception that was caught before another arrived without a throw
    // (std::rethrow_exception does not pass the hook).
    const void* object = nullptr;
    const std::type_info* type = nullptr;
  };

  // How many threads the handler can tell apart as running guarded code at
  // once; a thread beyond them still runs guarded, but a fault of it is
  // reported as one outside a guard.
  static constexpr int kMaxGuardedThreads = 4096;

  // True while the calling thread runs guarded code. Not for signal handlers.
  static bool IsGuarding();
  // Around each guarded call; they nest. The outermost one enters the thread
  // in the handler's table and returns false when the table is full.
  static bool EnterGuard();
  static void LeaveGuard();

  // For the signal handler (async-signal-safe: no allocation, no lock, no
  // thread-local storage): true when the calling thread runs guarded code,
  // with the low end of its stack in `stackLow` (0 when unknown).
  static bool FindGuardFromSignal(std::uintptr_t& stackLow);

  // Remembers the stack of a throw on a guarded thread, so that the guard can
  // show where an escaping exception came from.
  static void RecordThrow(const void* object, const std::type_info* type);
  static ThrowRecord& LastThrow();
};

} // namespace qz::impl
