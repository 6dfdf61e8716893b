// Sees every C++ throw of the process before the exception unwinds, the only
// moment at which the stack of the throw still exists. Exceptions are rare
// here (failures are results, not throws), and off guarded threads the hook
// costs one thread-local read.

#include "qzGuardedThread.h"

#include <dlfcn.h>

#include <cstdlib>
#include <typeinfo>

namespace {

using tThrow = void (*)(void*, std::type_info*, void (*)(void*));

tThrow nextThrow() {
  static const tThrow next = reinterpret_cast<tThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return next;
}

} // namespace

extern "C" __attribute__((visibility("default"), noreturn)) void
__cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  if (qz::impl::qzGuardedThread::IsGuarding()) qz::impl::qzGuardedThread::RecordThrow(object, type);
  const tThrow next = nextThrow();
  if (!next) std::abort();
  next(object, type, destructor);
  std::abort();
}
