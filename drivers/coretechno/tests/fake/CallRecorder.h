#pragma once

// Test only: what the fake implementation libraries did, in order. The fakes
// and the test program link this one small library, so that they share the
// list even across a fake's unloading.

#include <string>
#include <vector>

#define QZCT_FAKE_RECORDER_API __attribute__((visibility("default")))

namespace qzcttest {

QZCT_FAKE_RECORDER_API void record(const std::string& call);
QZCT_FAKE_RECORDER_API std::vector<std::string> recordedCalls();
QZCT_FAKE_RECORDER_API void clearRecordedCalls();
/// What the fakes' `startKernel` answers (true unless set).
QZCT_FAKE_RECORDER_API void setKernelStartResult(bool result);
QZCT_FAKE_RECORDER_API bool kernelStartResult();

} // namespace qzcttest
