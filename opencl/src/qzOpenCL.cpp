#include <qzOpenCL/qzOpenCL.h>

#include <clew/clew.h>

#include <qzSystem/qzLibInitCounter.h>

namespace qz::opencl {

namespace {
qz::impl::LibInitCounter sCounter("cl", true);
bool sOpenCLAvailable = false;
} // namespace

void initializeOpenCLLibrary() {
  if (!sCounter.incrementInitCounter()) return;
  sOpenCLAvailable = clewInit(nullptr) == CLEW_SUCCESS;
}

void finalizeOpenCLLibrary() {
  if (!sCounter.decrementInitCounter() || !sOpenCLAvailable) return;
  clewExit();
  sOpenCLAvailable = false;
}

bool HasOpenCLSupport() { return sOpenCLAvailable; }

} // namespace qz::opencl
