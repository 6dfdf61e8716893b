/*
 * Checks whole-factor image reduction against values worked out pixel by pixel in plain loops.
 * Sources are mostly seeded noise, so a failure repeats, and destinations start at a fill byte, so
 * a stray write shows. One helper runs the full order of calls (size query, allocation, resize,
 * free). The tests of unequal factors, regions and refusals call the library directly to reach
 * arguments the helper fixes.
 */
#include <QzIppLib/QzIppLib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Interleaved 8-bit pixels. The step counts bytes, not pixels, and is larger than width * channels
// when rows are padded.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  int step = 0;
  std::vector<Ipp8u> bytes;

  // Padding is in bytes: 76 pixels of 3 channels with padding 3 give a step of 231. The 0xEE fill
  // covers the padding as well.
  Image(int w, int h, int c, int padding) : width(w), height(h), channels(c), step(w * c + padding) {
    bytes.assign(std::size_t(step) * std::size_t(h), 0xEE);
  }
  // There is no range check: an x past the width lands in the padding or the next row.
  Ipp8u& at(int x, int y, int c) { return bytes[std::size_t(y) * step + std::size_t(x) * channels + c]; }
};

// Padding bytes get noise too, so a resize that strays past a row's pixels is likely to give a
// wrong result. The standard fixes the mt19937 sequence, so a seed names the same image
// everywhere.
Image noise(int w, int h, int c, int padding, unsigned seed) {
  Image image(w, h, c, padding);
  std::mt19937 random(seed);
  for (auto& b : image.bytes) b = Ipp8u(random());
  return image;
}

// The contract, written as plainly as possible.
Ipp8u boxMean(Image& in, int x, int y, int c, int s) {
  std::uint32_t sum = 0;
  for (int j = 0; j < s; ++j)
    for (int i = 0; i < s; ++i) sum += in.at(x * s + i, y * s + j, c);
  // Adding half the divisor first turns truncation into rounding: for s = 4 a sum of 8 gives 16 /
  // 16 = 1, and 7 gives 15 / 16 = 0.
  return Ipp8u((sum + std::uint32_t(s * s) / 2) / std::uint32_t(s * s));
}

IppStatus resize(int channels, Image& in, Image& out, IppiRect dstRoi, double factor, int interpolation) {
  const IppiRect srcRoi{0, 0, in.width, in.height};
  // Starts at -1 so that a query that leaves it unwritten fails the check below.
  int size = -1;
  EXPECT_EQ(ippiResizeGetBufSize(srcRoi, dstRoi, channels, interpolation, &size), ippStsNoErr);
  EXPECT_GE(size, 0);
  // A size of 0 is a valid answer (nearest neighbour needs no work buffer), and the call then gets
  // null.
  Ipp8u* buffer = size ? ippsMalloc_8u(size) : nullptr;
  const IppiSize srcSize{in.width, in.height};
  // Both calls share one signature; a channel count other than 3 takes the four-channel one.
  const auto call = channels == 3 ? ippiResizeSqrPixel_8u_C3R : ippiResizeSqrPixel_8u_C4R;
  const IppStatus status = call(in.bytes.data(), srcSize, in.step, srcRoi, out.bytes.data(), out.step, dstRoi,
                                factor, factor, 0.0, 0.0, interpolation, buffer);
  ippsFree(buffer);
  return status;
}

// Both filters against the brute-force reference: factors 2, 4 and 8, three
// and four channels, widths and heights that leave a partial block (ignored)
// and padded rows of odd lengths; nothing outside the written pixels moves.
TEST(QzIppLib, ReductionsEqualTheBruteForceReference) {
  for (int s : {2, 4, 8}) {
    for (int channels : {3, 4}) {
      for (int interpolation : {int(IPPI_INTER_SUPER), int(IPPI_INTER_NN)}) {
        SCOPED_TRACE(testing::Message() << "S " << s << " channels " << channels << " interpolation "
                                        << interpolation);
        // For s = 8 this is 301 x 89: 37 x 11 whole blocks, with 5 columns and 1 row left over.
        const int w = 37 * s + s / 2 + 1, h = 11 * s + 1;
        Image in = noise(w, h, channels, 3, unsigned(s * 10 + channels));
        const int ow = w / s, oh = h / s;
        // One column and one row more than there are whole blocks. The destination region includes
        // them, so the call itself must stop at the last whole block and leave them at 0xEE.
        Image out(ow + 1, oh + 1, channels, 1);
        ASSERT_EQ(resize(channels, in, out, {0, 0, ow + 1, oh + 1}, 1.0 / s, interpolation), ippStsNoErr);
        for (int y = 0; y < oh + 1; ++y)
          for (int x = 0; x < ow + 1; ++x)
            for (int c = 0; c < channels; ++c) {
              // Nearest neighbour takes the pixel at s / 2 in both directions, so for s = 4 it is
              // pixel (2, 2) of a block numbered from 0.
              const Ipp8u expected = x >= ow || y >= oh ? Ipp8u(0xEE)
                                     : interpolation == IPPI_INTER_SUPER
                                         ? boxMean(in, x, y, c, s)
                                         : in.at(x * s + s / 2, y * s + s / 2, c);
              ASSERT_EQ(out.at(x, y, c), expected) << "at " << x << ", " << y << ", " << c;
            }
      }
    }
  }
}

// Half is rounded up: a block of 2 x 2 holding 0, 0, 0, 2 (mean 0.5) gives
// 1, one holding 0, 0, 0, 1 (mean 0.25) gives 0; and a factor that is
// neither square nor a power of two still takes the exact mean.
TEST(QzIppLib, SuperSamplingRoundsHalfUpForAnyWholeFactors) {
  // Two 2 x 2 blocks side by side: x = 1 falls in the first, x = 3 in the second.
  Image in(4, 2, 3, 0);
  for (auto& b : in.bytes) b = 0;
  in.at(1, 1, 0) = 2;
  in.at(3, 1, 0) = 1;
  Image out(2, 1, 3, 0);
  ASSERT_EQ(resize(3, in, out, {0, 0, 2, 1}, 0.5, IPPI_INTER_SUPER), ippStsNoErr);
  EXPECT_EQ(out.at(0, 0, 0), 1);
  EXPECT_EQ(out.at(1, 0, 0), 0);

  // Blocks here are 3 wide and 2 high. 1.0 / 3.0 has no exact double, yet the call must treat it
  // as a whole factor of 3.
  Image wide = noise(9, 6, 4, 0, 7);
  Image small(3, 3, 4, 0);
  int size = 0;
  ASSERT_EQ(ippiResizeGetBufSize({0, 0, 9, 6}, {0, 0, 3, 3}, 4, IPPI_INTER_SUPER, &size), ippStsNoErr);
  // The extra byte lets the call below take data() + 1, a work buffer off its natural alignment
  // that still holds size bytes.
  std::vector<Ipp8u> buffer(std::size_t(size) + 1);
  ASSERT_EQ(ippiResizeSqrPixel_8u_C4R(wide.bytes.data(), {9, 6}, wide.step, {0, 0, 9, 6}, small.bytes.data(),
                                      small.step, {0, 0, 3, 3}, 1.0 / 3.0, 0.5, 0, 0, IPPI_INTER_SUPER,
                                      buffer.data() + 1),
            ippStsNoErr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      std::uint32_t sum = 0;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) sum += wide.at(x * 3 + i, y * 2 + j, 2);
      // Half of the six pixels is 3: a sum of 9 (mean 1.5) gives 2, a sum of 8 gives 1.
      EXPECT_EQ(small.at(x, y, 2), Ipp8u((sum + 3) / 6));
    }
}

// Regions: the source region's corner is where blocks start, the
// destination region's corner where they land.
TEST(QzIppLib, RegionsOffsetSourceAndDestination) {
  Image in = noise(20, 12, 3, 0, 3);
  Image out(8, 6, 3, 0);
  ASSERT_EQ(ippiResizeSqrPixel_8u_C3R(in.bytes.data(), {20, 12}, in.step, {4, 2, 8, 8}, out.bytes.data(), out.step,
                                      {1, 2, 4, 4}, 0.5, 0.5, 0, 0, IPPI_INTER_NN, nullptr),
            ippStsNoErr);
  // A call that ignored the destination corner would write here.
  EXPECT_EQ(out.at(0, 0, 0), 0xEE);
  // The + 1 is s / 2 for a factor of 2: x = 3, y = 3 must come from source pixel (11, 9).
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.at(1 + x, 2 + y, 1), in.at(4 + 2 * x + 1, 2 + 2 * y + 1, 1));
}

TEST(QzIppLib, BadArgumentsAreRefused) {
  Image in(8, 8, 4, 0), out(4, 4, 4, 0);
  std::vector<Ipp8u> buffer(256);
  struct Case {
    const char* what;
    const Ipp8u* src;
    IppiRect srcRoi;
    int dstStep;
    double xFactor;
    double xShift;
    int interpolation;
    Ipp8u* buffer;
    IppStatus expected;
  } cases[] = {
      {"null source", nullptr, {0, 0, 8, 8}, 16, 0.5, 0, IPPI_INTER_SUPER, buffer.data(), ippStsNullPtrErr},
      {"no work buffer", in.bytes.data(), {0, 0, 8, 8}, 16, 0.5, 0, IPPI_INTER_SUPER, nullptr, ippStsNullPtrErr},
      {"region outside", in.bytes.data(), {2, 0, 8, 8}, 16, 0.5, 0, IPPI_INTER_NN, nullptr, ippStsSizeErr},
      {"short step", in.bytes.data(), {0, 0, 8, 8}, 15, 0.5, 0, IPPI_INTER_NN, nullptr, ippStsStepErr},
      {"enlarging", in.bytes.data(), {0, 0, 8, 8}, 16, 2.0, 0, IPPI_INTER_NN, nullptr, ippStsResizeFactorErr},
      {"fractional", in.bytes.data(), {0, 0, 8, 8}, 16, 0.4, 0, IPPI_INTER_NN, nullptr, ippStsResizeFactorErr},
      {"shifted", in.bytes.data(), {0, 0, 8, 8}, 16, 0.5, 0.5, IPPI_INTER_NN, nullptr, ippStsResizeFactorErr},
      {"linear", in.bytes.data(), {0, 0, 8, 8}, 16, 0.5, 0, 2, buffer.data(), ippStsInterpolationErr},
      {"smaller than a block", in.bytes.data(), {0, 0, 1, 8}, 16, 0.5, 0, IPPI_INTER_NN, nullptr,
       ippStsResizeNoOperationErr},
  };
  for (const Case& c : cases) {
    // Refilled for each case, so that a write by one refused call is not blamed on the next.
    out.bytes.assign(out.bytes.size(), 0x11);
    EXPECT_EQ(ippiResizeSqrPixel_8u_C4R(c.src, {8, 8}, in.step, c.srcRoi, out.bytes.data(), c.dstStep, {0, 0, 4, 4},
                                        c.xFactor, 0.5, c.xShift, 0, c.interpolation, c.buffer),
              c.expected)
        << c.what;
    EXPECT_EQ(out.bytes, std::vector<Ipp8u>(out.bytes.size(), 0x11)) << c.what;
  }
  // A nonzero start lets the last check tell a written 0 from a variable left alone.
  int size = 5;
  EXPECT_EQ(ippiResizeGetBufSize({0, 0, 8, 8}, {0, 0, 4, 4}, 3, 2, &size), ippStsInterpolationErr);
  EXPECT_EQ(ippiResizeGetBufSize({0, 0, 0, 8}, {0, 0, 4, 4}, 3, IPPI_INTER_SUPER, &size), ippStsSizeErr);
  EXPECT_EQ(ippiResizeGetBufSize({0, 0, 8, 8}, {0, 0, 4, 4}, 3, IPPI_INTER_NN, &size), ippStsNoErr);
  EXPECT_EQ(size, 0);
}

TEST(QzIppLib, AllocationsAreAlignedTo64Bytes) {
  EXPECT_EQ(ippsMalloc_8u(0), nullptr);
  EXPECT_EQ(ippsMalloc_8u(-3), nullptr);
  // Lengths on and beside multiples of 64, where rounding the size wrongly would show.
  for (int length : {1, 63, 64, 4097, 1 << 22}) {
    Ipp8u* p = ippsMalloc_8u(length);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u) << length;
    p[length - 1] = 1; // the whole length is usable
    ippsFree(p);
  }
  // Freeing null must do nothing; the resize helper relies on it.
  ippsFree(nullptr);
}

} // namespace
