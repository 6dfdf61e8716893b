#pragma once

// Waiting helpers of the tests of threaded classes: a poll of a condition
// with a time-out, and a thread that tells when the call it runs has blocked.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace qztest {

/// Until `done` answers true, at most 60 s.
template <typename F>
bool WaitFor(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

/// A thread that runs `call` and tells when it has blocked in it: the calls
/// under test block only where they wait for their workers, after their
/// flags are set, so a sleeping state means the flags are there.
class BlockingCall {
public:
  template <typename F>
  explicit BlockingCall(F call)
      : mThread([this, call] {
          mTid = static_cast<pid_t>(::syscall(SYS_gettid));
          call();
          mReturned = true;
        }) {}
  ~BlockingCall() { join(); }
  void join() {
    if (mThread.joinable()) mThread.join();
  }
  bool returned() const { return mReturned; }
  bool waitUntilBlocked() {
    return WaitFor([&] {
      if (mTid == 0) return false;
      std::ifstream stat("/proc/self/task/" + std::to_string(mTid.load()) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const std::size_t close = text.rfind(')');
      return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    });
  }

private:
  std::atomic<pid_t> mTid{0};
  std::atomic<bool> mReturned{false};
  std::thread mThread;
};

} // namespace qztest
