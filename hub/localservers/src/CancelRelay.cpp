#include "CancelRelay.h"

#include <chrono>

namespace kv {

CancelRelay::CancelRelay(const std::atomic<bool>& source) : mSource(source), mFlag(source.load()) {
  mThread = std::thread([this] {
    while (!mStop.load()) {
      // Set once and never cleared: the callees read it as "another thread
      // may set it".
      if (mSource.load()) {
        mFlag = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}

CancelRelay::~CancelRelay() {
  mStop.store(true);
  mThread.join();
}

} // namespace kv
