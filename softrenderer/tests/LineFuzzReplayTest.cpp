// The line fuzzing case (fuzz/LinesFuzz.cpp) on random inputs rich in the
// values that break arithmetic and in endpoint indices beyond the vertices.

#include "LineFuzzCase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

// The fixed seed makes the 2000 cases repeat from run to run, so the case number in a failure
// message is enough to find the input again with the same standard library.
TEST(LineRasterizerFuzz, OnlyLineColoursAreWritten) {
  std::mt19937 random(41);
  // NaN fails every ordered comparison, 1e30 squared overflows a float to infinity, and 1e-30
  // squared underflows to zero.
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f,
                            -0.0f, 1e-30f, 2147479552.0f, -2147479552.0f, 4.0f, -4.0f, 1.0f};
  std::uniform_real_distribution<float> around(-3.0f, 3.0f), size(0.0f, 12.0f);
  for (int i = 0; i < 2000; ++i) {
    // The ten bytes are the fixed header that runLineFuzzCase reads: flags, alpha, width at offset
    // 2 and dash length at offset 6.
    std::vector<std::uint8_t> bytes(10);
    bytes[0] = std::uint8_t(random());
    bytes[1] = std::uint8_t(random() % 3 == 0 ? 255 : random());
    float wd[2] = {size(random), random() % 2 ? 0.0f : size(random)};
    for (float& v : wd)
      if (random() % 6 == 0) v = specials[random() % std::size(specials)];
    std::memcpy(bytes.data() + 2, wd, 8);
    const int noVertices = 1 + int(random() % 8);
    for (int k = 0; k < 3 * noVertices; ++k) {
      float v = random() % 10 == 0 ? specials[random() % std::size(specials)] : around(random);
      // Four plus or minus three spreads z from 1 to 7 around the eye, which the case puts at z =
      // 4.
      if (k % 3 == 2 && random() % 2) v = 4.0f + around(random); // behind the eye or near it
      const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
      bytes.insert(bytes.end(), b, b + 4);
    }
    const int noIndices = int(random() % 12);
    for (int k = 0; k < noIndices; ++k) {
      const std::int32_t index = random() % 5 == 0 ? std::int32_t(random()) : std::int32_t(random() % (noVertices + 2));
      const auto* b = reinterpret_cast<const std::uint8_t*>(&index);
      bytes.insert(bytes.end(), b, b + 4);
    }
    ASSERT_TRUE(srtest::runLineFuzzCase(bytes.data(), bytes.size())) << "case " << i;
  }
}
