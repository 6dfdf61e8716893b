#pragma once

#include "qzStackTrace.h"

#include <typeinfo>

namespace qz::impl {

// What the crash guard keeps for the calling thread, shared with the throw
// hook: whether the thread runs guarded code, and the stack of its last
// throw while it did. Every member acts on the calling thread only.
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

  // True while the calling thread runs guarded code. Async-signal-safe.
  static bool IsGuarding();
  // Around each guarded call; they nest.
  static void EnterGuard();
  static void LeaveGuard();
  // Remembers the stack of a throw on a guarded thread, so that the guard can
  // show where an escaping exception came from.
  static void RecordThrow(const void* object, const std::type_info* type);
  static ThrowRecord& LastThrow();
};

} // namespace qz::impl
