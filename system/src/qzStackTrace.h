#pragma once

#include "qzTextSink.h"

namespace qz::impl {

// Stack traces of the crash guard, from glibc's unwinder and the dynamic
// symbol tables: one frame per line, as a line break, a tab, "# ", the symbol,
// " @0x", the symbol's address and " in " with the module's path. A frame
// without a dynamic symbol (hidden or static functions) shows "??+0x" and its
// offset in the module instead, which is what addr2line takes.
class qzStackTrace {
public:
  static constexpr int kMaxFrames = 128;

  // Loads what the unwinder needs, so that later captures in a signal handler
  // do not allocate.
  static void Prepare();
  // Return addresses of the calling thread, innermost first.
  static int Capture(void** frames, int capacity);
  // With `demangle` the symbols are shown as C++ names; that allocates, so a
  // signal handler passes false and gets the raw symbol names.
  static void Append(qzTextSink& out, void* const* frames, int count, bool demangle);
};

} // namespace qz::impl
