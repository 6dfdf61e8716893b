#pragma once

#include <typeinfo>

namespace qz::impl {

// What the crash guard keeps per thread, shared with the throw hook.
class qzCrashGuard {
public:
  // True while the calling thread runs guarded code.
  static bool IsGuarding();
  // Remembers the stack of a throw on a guarded thread, so that the guard can
  // show where an escaping exception came from.
  static void RecordThrow(const void* object, const std::type_info* type);
};

} // namespace qz::impl
