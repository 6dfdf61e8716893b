/*
 * Turns the calling thread's stack into text in two steps: Capture fills a caller-owned array with
 * return addresses, then Append looks each one up with dladdr and writes it to the sink.
 */
#include "qzStackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <cstdlib>

namespace qz::impl {

void qzStackTrace::Prepare() {
  void* frames[2];
  backtrace(frames, 2);
}

int qzStackTrace::Capture(void** frames, int capacity) { return backtrace(frames, capacity); }

void qzStackTrace::Append(qzTextSink& out, void* const* frames, int count, bool demangle) {
  for (int i = 0; i < count; ++i) {
    const auto pc = reinterpret_cast<std::uintptr_t>(frames[i]);
    // A return address may already belong to the next function when the call
    // was the last instruction; look one byte back.
    Dl_info info{};
    // A null frame skips the lookup, because pc - 1 would wrap to the highest address.
    const bool found = pc != 0 && dladdr(reinterpret_cast<void*>(pc - 1), &info) != 0;
    out.append("\n\t# ");
    if (found && info.dli_sname) {
      char* demangled = nullptr;
      if (demangle) {
        int status = 0;
        demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      }
      out.append(demangled ? demangled : info.dli_sname);
      // Null when demangling was off or failed, which free accepts.
      std::free(demangled);
      out.append(" @0x");
      out.appendHex(reinterpret_cast<std::uintptr_t>(info.dli_saddr));
    } else {
      out.append("??");
      if (found && info.dli_fbase) {
        out.append("+0x");
        // Measured from pc itself: 0x401234 in a module based at 0x400000 prints +0x1234.
        out.appendHex(pc - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
      }
      out.append(" @0x");
      out.appendHex(pc);
    }
    out.append(" in ");
    if (found && info.dli_fname) out.append(info.dli_fname);
  }
}

} // namespace qz::impl
