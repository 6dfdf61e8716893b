// The kernel fuzzing case (fuzz/KernelsFuzz.cpp) on random inputs rich in
// the values that break arithmetic: NaN, infinities, huge and tiny floats,
// zeros and positions around the tile.

#include "KernelFuzzCase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

TEST(TriangleKernelFuzz, NothingOutsideTheTileChanges) {
#if defined(__SANITIZE_THREAD__)
  // One thread: nothing for ThreadSanitizer to see, and 8,000 instrumented
  // kernel runs pass the test time-out.
  GTEST_SKIP() << "single-threaded; runs in the dev and asan presets";
#endif
  std::mt19937 random(29);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f,
                            -0.0f, 1e-30f, 2147479552.0f, -2147479552.0f, 16.0f, 15.999f, -1.0f, 1.0f};
  std::uniform_real_distribution<float> around(-24.0f, 40.0f), depth(-3.0f, 5.0f);
  for (int i = 0; i < 8000; ++i) {
    std::uint8_t bytes[1 + 30 * 4];
    bytes[0] = std::uint8_t(random());
    float v[30];
    for (int k = 0; k < 30; ++k) {
      const unsigned pick = random() % 8;
      v[k] = pick == 0 ? specials[random() % std::size(specials)] : (k % 9 == 2 ? depth(random) : around(random));
    }
    std::memcpy(bytes + 1, v, sizeof v);
    ASSERT_TRUE(srtest::runKernelFuzzCase(bytes, sizeof bytes)) << "case " << i;
  }
}
