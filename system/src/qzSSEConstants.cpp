#include <qzSystem/qzSSEConstants.h>

#include "qzSSELaneMasks.h"

#include <bit>
#include <cstdint>

namespace {

// Every constant below is a constant expression, so the values are in the
// library's data section when it is loaded: no code has to run first.
constexpr __m128 splat(float value) { return __m128{value, value, value, value}; }

constexpr float bitsToFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr __m128 splatBits(std::uint32_t bits) { return splat(bitsToFloat(bits)); }

// __m128i is two 64-bit halves to the compiler; a 32-bit lane value is
// written twice into each half.
constexpr __m128i splatInt(std::int32_t value) {
  const std::uint64_t lane = static_cast<std::uint32_t>(value);
  const auto half = static_cast<long long>(lane | (lane << 32));
  return __m128i{half, half};
}

constexpr float kPi = 3.14159274f;
constexpr std::uint32_t kSignBit = 0x80000000u;

constexpr std::uint32_t laneBits(bool set) { return set ? 0xFFFFFFFFu : 0u; }

constexpr __m128 laneMask(unsigned lanes) {
  return __m128{bitsToFloat(laneBits(lanes & 1u)), bitsToFloat(laneBits(lanes & 2u)),
                bitsToFloat(laneBits(lanes & 4u)), bitsToFloat(laneBits(lanes & 8u))};
}

constexpr MaskTable makeMaskTable() {
  MaskTable table{};
  for (unsigned i = 0; i < 16; ++i) table.mMasks[i] = laneMask(i);
  return table;
}

} // namespace

const __m128 sSSEZero = splat(0.0f);
const __m128 sSSEOne = splat(1.0f);
const __m128 sSSETwo = splat(2.0f);
const __m128 sSSEThree = splat(3.0f);
const __m128 sSSEFour = splat(4.0f);
const __m128 sSSETen = splat(10.0f);
const __m128 sSSEHalf = splat(0.5f);
const __m128 sSSEMOne = splat(-1.0f);
const __m128 sSSEMTwo = splat(-2.0f);
const __m128 sSSEAlmostOne = splat(0.95f);
const __m128 sSSEDelta = splat(0.01f);
const __m128 sSSEFromPurcent = splat(0.01f);
const __m128 sSSEToPurcent = splat(100.0f);
const __m128 sSSEMillion = splat(1000000.0f);
const __m128 sSSEPow = splat(8388608.0f);
const __m128 sSSERed = splat(255.0f);
const __m128 sSSEWhite = splat(255.0f);
const __m128 sSSEHalfWhite = splat(128.0f);
const __m128 sSSE_255_Div = splat(1.0f / 255.0f);
const __m128 sSSEPi = splat(kPi);
const __m128 sSSEPi_Over_Two = splat(kPi * 0.5f);
const __m128 sSSEPi_Over_Four = splat(kPi * 0.25f);
const __m128 sSSEReflecMagicNumber = splat(2.65f);
const __m128 sSSE_FLT_MAX = splat(1.0e12f);
const __m128 sSSE_MINUS_FLT_MAX = splat(-1.0e12f);
const __m128 sSSE_MATH_FLT_MAX = splat(3.40282347e38f);
const __m128 sSSE_MATH_MINUS_FLT_MAX = splat(-3.40282347e38f);

// The sign bit is what separates 1.0 from -1.0.
const __m128 sSSESignBitMask =
    splatBits(std::bit_cast<std::uint32_t>(1.0f) ^ std::bit_cast<std::uint32_t>(-1.0f));
const __m128i sSSEMaskRound = splatInt(static_cast<std::int32_t>(kSignBit));
const __m128 sSSEMaskRoundFloat = splatBits(kSignBit);
const __m128 sSSE_ALL_BIT_ONE = splatBits(0xFFFFFFFFu);

const __m128i sZeroI = splatInt(0);
const __m128i sSSEOneI = splatInt(1);
const __m128i sSSEThreeI = splatInt(3);
const __m128i sSSEFirst = splatInt(255);
const __m128i sSSERedI = splatInt(255);
const __m128i sSSEHalfWhiteI = splatInt(128);

__m128 sSSE_FF_FF_FF_FF = {};
__m128 sSSE_0_FF_FF_FF = {};
__m128 sSSE_FF_0_FF_FF = {};
__m128 sSSE_FF_FF_0_FF = {};
__m128 sSSE_FF_FF_FF_0 = {};
__m128 sSSE_FF_FF_0_0 = {};
__m128 sSSE_FF_0_0_0 = {};
__m128 sSSE_0_FF_0_0 = {};
__m128 sSSE_0_0_FF_0 = {};
__m128 sSSE_0_0_0_FF = {};

const MaskTable sMaskTable = makeMaskTable();

namespace qz::impl {

void FillSSELaneMasks() {
  // Bit k of the index is lane k, so the lane names read as binary numbers
  // from lane 3 down to lane 0.
  sSSE_FF_FF_FF_FF = laneMask(0b1111);
  sSSE_0_FF_FF_FF = laneMask(0b0111);
  sSSE_FF_0_FF_FF = laneMask(0b1011);
  sSSE_FF_FF_0_FF = laneMask(0b1101);
  sSSE_FF_FF_FF_0 = laneMask(0b1110);
  sSSE_FF_FF_0_0 = laneMask(0b1100);
  sSSE_FF_0_0_0 = laneMask(0b1000);
  sSSE_0_FF_0_0 = laneMask(0b0100);
  sSSE_0_0_FF_0 = laneMask(0b0010);
  sSSE_0_0_0_FF = laneMask(0b0001);
}

} // namespace qz::impl
