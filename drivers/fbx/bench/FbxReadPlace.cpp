#include "FbxReadPlace.h"

#include <atomic>

namespace {

std::atomic<bool> sInProcess{false};

} // namespace

// Asked by the SDK layer at each read (a weak reference there, null in
// every program but this one).
extern "C" __attribute__((visibility("default"))) bool qzFbxsdkBenchReadsInProcess() { return sInProcess.load(); }

namespace qztest {

FbxReadPlace::FbxReadPlace(bool inProcess) { sInProcess = inProcess; }

FbxReadPlace::~FbxReadPlace() { sInProcess = false; }

} // namespace qztest
