/*
 * Counts how often the kernel library is initialized and terminated, and defines its version
 * record. Every call goes through one shared counter.
 */
#include <KalKernel/kalKernelInit.h>

#include <KalKernel/KalKernelVersion.h>

#include <qzSystem/qzLibInitCounter.h>

namespace KalKernel {
using tRecord = qz::impl::VersionRecord<1, 1, 0, 237, 2026, 6>;
QZ_VERSION_RECORD_DEFINITIONS(tRecord)
} // namespace KalKernel

namespace kal {

namespace {
// Built on first use, so a call made during another library's static initialization still finds a
// constructed counter.
qz::impl::LibInitCounter& counter() {
  static qz::impl::LibInitCounter sCounter("kernel", true);
  return sCounter;
}
} // namespace

void kalInitializeKernelLibrary() { counter().incrementInitCounter(); }

// A surplus call is ignored: after one initialization and two terminations the count is 0, not -1.
void kalTerminateKernelLibrary() {
  // Unmatched terminations would take the count below zero.
  if (counter().getInitCounter() > 0) counter().decrementInitCounter();
}

int kalGetKernelLibraryInitCount() { return counter().getInitCounter(); }

} // namespace kal
