#include "core/qzRandomDraw.h"

#include <qzMeshLib/SafeNormalize.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

TEST(SafeNormalizeTest, UnitVectorOrZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Wm4::Vector3<float> v, expected;
    float length;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
      {{3.0f, 0.0f, 4.0f}, {0.6f, 0.0f, 0.8f}, 5.0f},
      {{0.0f, -2.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 2.0f},
      // The length is a denormal whose reciprocal overflows single precision.
      {{1e-39f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
      {{nan, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
  };
  for (Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.v[0] << " " << c.v[1] << " " << c.v[2]);
    EXPECT_FLOAT_EQ(SafeNormalize(c.v), c.length);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(c.v[k], c.expected[k]);
  }
}

void printFirstDraws() {
  const int first = qz::impl::randomDraw();
  const int second = qz::impl::randomDraw();
  const int third = qz::impl::randomDraw();
  std::fprintf(stderr, "draws %d %d %d\n", first, second, third);
  std::exit(0);
}

// The sequence starts at the seed on the process's first draw: the check
// runs in a fresh copy of the test program (the thread-safe death-test
// style starts one), whatever this process drew before.
TEST(RandomDrawTest, FirstDrawsOfAProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(printFirstDraws(), testing::ExitedWithCode(0), "draws 8786 25257 30644");
}

TEST(RandomDrawTest, StaysWithinItsRange) {
  int low = qz::impl::kRandomDrawMax, high = 0;
  for (int i = 0; i < 100000; ++i) {
    const int draw = qz::impl::randomDraw();
    low = std::min(low, draw);
    high = std::max(high, draw);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, qz::impl::kRandomDrawMax);
}

} // namespace
