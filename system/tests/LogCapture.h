#pragma once

// Gathers the log lines the library writes while it lives, for tests that
// check a warning or a critical line.

#include <gtest/gtest.h>

#include <string>

namespace qztest {

class LogCapture {
public:
  LogCapture() { testing::internal::CaptureStderr(); }
  ~LogCapture() {
    if (!mTaken) testing::internal::GetCapturedStderr();
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// Everything logged so far; capturing stops.
  std::string take() {
    mTaken = true;
    return testing::internal::GetCapturedStderr();
  }

private:
  bool mTaken = false;
};

} // namespace qztest
