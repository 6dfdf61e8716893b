#pragma once

// The material classes report some failures by one line on standard output.

#include <gtest/gtest.h>

#include <string>

namespace kal::testing_support {

/// Standard output of one call.
template <class F> std::string printed(F&& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

} // namespace kal::testing_support
