/*
 * Compares constant four-lane vectors with expected bit patterns, then reads some of them back as
 * floats and as a table of lane masks. The table-driven test works on raw 32-bit lanes, because
 * float comparison would blur the values that matter here: an all-ones lane is a NaN and unequal
 * to itself, and negative zero equals zero. The later tests show what chosen patterns mean as
 * numbers and to the move-mask instruction.
 */
#include <qzSystem/qzSSEConstants.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Copying bytes lets one helper read float and integer vectors alike, without aliasing trouble.
// The pointer must have 16 readable bytes behind it; lane 0 is the one at the lowest address.
std::array<std::uint32_t, 4> lanes(const void* vector) {
  std::array<std::uint32_t, 4> out;
  std::memcpy(out.data(), vector, sizeof(out));
  return out;
}

std::array<std::uint32_t, 4> splat(std::uint32_t bits) { return {bits, bits, bits, bits}; }

struct Case {
  const char* name;
  const void* vector;
  std::uint32_t bits;
};

TEST(SSEConstants, EveryLaneHoldsThePublishedBitPattern) {
  // The table keeps addresses, not copies, so that the alignment check sees the constants
  // themselves. To read a row: 0x40400000 has exponent field 128, so a factor of 2, and fraction
  // 1.5, which makes 3.0.
  const Case cases[] = {
      {"sSSEZero", &sSSEZero, 0x00000000},
      {"sSSEOne", &sSSEOne, 0x3F800000},
      {"sSSETwo", &sSSETwo, 0x40000000},
      {"sSSEThree", &sSSEThree, 0x40400000},
      {"sSSEFour", &sSSEFour, 0x40800000},
      {"sSSETen", &sSSETen, 0x41200000},
      {"sSSEHalf", &sSSEHalf, 0x3F000000},
      {"sSSEMOne", &sSSEMOne, 0xBF800000},
      {"sSSEMTwo", &sSSEMTwo, 0xC0000000},
      {"sSSEAlmostOne", &sSSEAlmostOne, 0x3F733333},
      {"sSSEDelta", &sSSEDelta, 0x3C23D70A},
      {"sSSEFromPurcent", &sSSEFromPurcent, 0x3C23D70A},
      {"sSSEToPurcent", &sSSEToPurcent, 0x42C80000},
      {"sSSEMillion", &sSSEMillion, 0x49742400},
      {"sSSEPow", &sSSEPow, 0x4B000000},
      {"sSSERed", &sSSERed, 0x437F0000},
      {"sSSEWhite", &sSSEWhite, 0x437F0000},
      {"sSSEHalfWhite", &sSSEHalfWhite, 0x43000000},
      {"sSSE_255_Div", &sSSE_255_Div, 0x3B808081},
      {"sSSEPi", &sSSEPi, 0x40490FDB},
      {"sSSEPi_Over_Two", &sSSEPi_Over_Two, 0x3FC90FDB},
      {"sSSEPi_Over_Four", &sSSEPi_Over_Four, 0x3F490FDB},
      {"sSSEReflecMagicNumber", &sSSEReflecMagicNumber, 0x4029999A},
      {"sSSE_FLT_MAX", &sSSE_FLT_MAX, 0x5368D4A5},
      {"sSSE_MINUS_FLT_MAX", &sSSE_MINUS_FLT_MAX, 0xD368D4A5},
      {"sSSE_MATH_FLT_MAX", &sSSE_MATH_FLT_MAX, 0x7F7FFFFF},
      {"sSSE_MATH_MINUS_FLT_MAX", &sSSE_MATH_MINUS_FLT_MAX, 0xFF7FFFFF},
      {"sSSESignBitMask", &sSSESignBitMask, 0x80000000},
      {"sSSEMaskRound", &sSSEMaskRound, 0x80000000},
      {"sSSEMaskRoundFloat", &sSSEMaskRoundFloat, 0x80000000},
      {"sSSE_ALL_BIT_ONE", &sSSE_ALL_BIT_ONE, 0xFFFFFFFF},
      {"sZeroI", &sZeroI, 0},
      {"sSSEOneI", &sSSEOneI, 1},
      {"sSSEThreeI", &sSSEThreeI, 3},
      {"sSSEFirst", &sSSEFirst, 255},
      {"sSSERedI", &sSSERedI, 255},
      {"sSSEHalfWhiteI", &sSSEHalfWhiteI, 128},
  };
  for (const Case& c : cases) {
    // Aligned SSE loads fault on an address that is not a multiple of 16.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.vector) % 16, 0u) << c.name;
    EXPECT_EQ(lanes(c.vector), splat(c.bits)) << c.name;
  }
}

TEST(SSEConstants, FloatMaxIsTenToTheTwelfthNotTheLargestFloat) {
  float lane[4];
  // A plain float array need not be 16-byte aligned, hence the unaligned store.
  _mm_storeu_ps(lane, sSSE_FLT_MAX);
  EXPECT_EQ(lane[0], 1.0e12f);
  _mm_storeu_ps(lane, sSSE_MATH_FLT_MAX);
  EXPECT_EQ(lane[3], 3.40282347e38f);
}

TEST(SSEConstants, SignMasksReadAsNegativeZero) {
  for (const __m128* vector : {&sSSESignBitMask, &sSSEMaskRoundFloat}) {
    float lane[4];
    _mm_storeu_ps(lane, *vector);
    for (float value : lane) {
      // Negative zero equals 0.0f, so this check alone would accept positive zero too; the sign
      // bit tells them apart.
      EXPECT_EQ(value, 0.0f);
      EXPECT_TRUE(std::signbit(value));
    }
  }
}

TEST(SSEConstants, MaskTableTurnsAMoveMaskBackIntoLanes) {
  const std::array<std::uint32_t, 4> none = splat(0);
  EXPECT_EQ(lanes(&sMaskTable[0]), none);
  // Bit i of the index fills lane i: 10 is binary 1010, so lanes 1 and 3 are set, and 5 is 0101,
  // lanes 0 and 2.
  EXPECT_EQ(lanes(&sMaskTable[10]), (std::array<std::uint32_t, 4>{0, 0xFFFFFFFF, 0, 0xFFFFFFFF}));
  EXPECT_EQ(lanes(&sMaskTable[5]), (std::array<std::uint32_t, 4>{0xFFFFFFFF, 0, 0xFFFFFFFF, 0}));
  // Round trip through the instruction the table exists for.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(_mm_movemask_ps(sMaskTable[i]), i) << i;
}

} // namespace
