/*
 * Checks the two steps behind a Morton code: gridCell turns a scaled coordinate into a cell index
 * from 0 to a given last cell, and spreadBitsBy3 moves bit i of an index to bit 3 * i, which
 * leaves room for two more axes. The 32-bit form takes 10 bits per axis and fills 30 bits, the
 * 64-bit form takes 21 and fills 63. The cell checks are one template, run for float and double.
 */
#include <qzSceneGraph/qzMortonCode.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using qz::impl::gridCell;
using qz::impl::spreadBitsBy3;

TEST(MortonCode, EachCellBitLandsOnEveryThirdBit) {
  for (unsigned i = 0; i < 10; ++i)
    EXPECT_EQ(spreadBitsBy3(std::uint32_t(1) << i), std::uint32_t(1) << (3 * i)) << i;
  for (unsigned i = 0; i < 21; ++i)
    EXPECT_EQ(spreadBitsBy3(std::uint64_t(1) << i), std::uint64_t(1) << (3 * i)) << i;

  struct Case {
    std::uint64_t cell, spread32, spread64;
  };
  // Bits above the width (10 and 21) are dropped, not carried into the
  // neighbouring axes' bits.
  const Case cases[] = {
      {0, 0, 0},
      {0x3FF, 0x09249249, 0x09249249},
      {0x2AA, 0x08208208, 0x08208208},
      {0x400, 0, std::uint64_t(1) << 30},
      {0x1FFFFF, 0x09249249, 0x1249249249249249},
      {0x155555, 0x01041041, 0x1041041041041041},
      {0xFFFFFFFF, 0x09249249, 0x1249249249249249},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spreadBitsBy3(std::uint32_t(c.cell)), c.spread32) << std::hex << c.cell;
    EXPECT_EQ(spreadBitsBy3(c.cell), c.spread64) << std::hex << c.cell;
  }

  // The last cell on all three axes fills the code; x takes the lowest bit,
  // then y, then z.
  EXPECT_EQ(spreadBitsBy3(std::uint32_t(0x3FF)) | spreadBitsBy3(std::uint32_t(0x3FF)) << 1 |
                spreadBitsBy3(std::uint32_t(0x3FF)) << 2,
            0x3FFFFFFFu);
  EXPECT_EQ(spreadBitsBy3(std::uint64_t(0x1FFFFF)) | spreadBitsBy3(std::uint64_t(0x1FFFFF)) << 1 |
                spreadBitsBy3(std::uint64_t(0x1FFFFF)) << 2,
            (std::uint64_t(1) << 63) - 1);
  // Cell (1, 2, 4): bit 0 of x stays at 0, bit 1 of y goes to 3 and shifts to 4, bit 2 of z goes
  // to 6 and shifts to 8.
  EXPECT_EQ(spreadBitsBy3(std::uint64_t(1)) | spreadBitsBy3(std::uint64_t(2)) << 1 |
                spreadBitsBy3(std::uint64_t(4)) << 2,
            std::uint64_t(0b100'010'001));
}

template <typename T> void expectGridCells() {
  struct Case {
    T scaled;
    std::uint32_t last, cell;
  };
  const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
  constexpr std::uint32_t last21 = (1u << 21) - 1;
  // NaN fails every ordered comparison, and converting an out-of-range value to an integer is
  // undefined in C++, so both must be settled before the cast. With a last cell of 0, 5.5 also
  // ends in cell 0.
  const Case cases[] = {
      {nan, 127, 0},
      {-inf, 127, 0},
      {T(-1e30), 127, 0},
      {T(-0.5), 127, 0},
      {T(-0.0), 127, 0},
      {T(0.99), 127, 0},
      {T(1.0), 127, 1},
      {T(126.9), 127, 126},
      {T(127.0), 127, 127},
      {T(128.0), 127, 127},
      {T(1e30), 127, 127},
      {inf, 127, 127},
      {nan, last21, 0},
      {T(2097150.5), last21, 2097150},
      {T(2097151.0), last21, last21},
      {T(3e9), last21, last21},
      {inf, last21, last21},
      {T(5.5), 0, 0},
      {nan, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gridCell(c.scaled, c.last), c.cell) << c.scaled << " of " << c.last;
}

TEST(MortonCode, GridCellsSendNaNAndNegativeOffsetsToTheFirstCellAndCapAtTheLast) {
  {
    SCOPED_TRACE("float");
    expectGridCells<float>();
  }
  {
    SCOPED_TRACE("double");
    expectGridCells<double>();
  }
}

} // namespace
