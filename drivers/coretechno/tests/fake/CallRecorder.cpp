/*
 * One call list and one startKernel answer for the whole process; clearing resets both, so each
 * test can start from the same state.
 */
#include "CallRecorder.h"

namespace qzcttest {

namespace {
std::vector<std::string> sCalls;
bool sKernelStartResult = true;
} // namespace

void record(const std::string& call) { sCalls.push_back(call); }
std::vector<std::string> recordedCalls() { return sCalls; }
void clearRecordedCalls() {
  sCalls.clear();
  sKernelStartResult = true;
}
void setKernelStartResult(bool result) { sKernelStartResult = result; }
bool kernelStartResult() { return sKernelStartResult; }

} // namespace qzcttest
