#pragma once

// A real OpenGL context for the tests: GLX on the X display of the test run
// (a private Xvfb server under ctest, so Mesa's llvmpipe), 4.5 compatibility
// profile, drawing into the back buffer of a 64 x 64 window. Made once per test program
// and kept current on the main thread; released by the test environment.
// X11's macros stay in GLTestContext.cpp.

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace qztest {

class GLTestContext {
public:
  static constexpr int kSize = 64;

  /// True when the process's context exists and is current; otherwise the
  /// reason is in error.
  static bool makeCurrent(std::string* error);
  static void release();
  /// The colour of one pixel of the back buffer, as RGBA bytes.
  static std::array<unsigned char, 4> readPixel(int x, int y);
};

} // namespace qztest

/// The test's context, or a failed assertion with the reason.
#define QZ_REQUIRE_GL()                                                                                         \
  do {                                                                                                          \
    std::string glError;                                                                                        \
    ASSERT_TRUE(::qztest::GLTestContext::makeCurrent(&glError)) << glError;                                     \
  } while (false)
