/*
 * Checks three image passes by filling their inputs with words whose result can be computed by
 * hand: copying a tiled draw buffer into a row-ordered frame, blending two draw buffers by depth,
 * and averaging a series of frames. The tests give a pass its thread count and buffers, run it,
 * then read the output back as 32-bit words or single bytes. Frame pixels a copy must not reach
 * are prefilled with a marker, so stray writes show up. Several tests repeat the same input with
 * different thread counts, which must not change the result.
 */
#include <qzSoftwareRenderer/srBufferMortonToRowMajor.h>
#include <qzSoftwareRenderer/srDepthDrivenBlending.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srFramesAccumulation.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Views a pixel's four colour bytes as one word, so a test can set or compare a whole pixel at
// once.
std::uint32_t* words(sr::srColorBuffer& buffer) { return reinterpret_cast<std::uint32_t*>(buffer.editData()); }

/// Each draw-buffer pixel's colour word names its position: x | y << 8.
void fillWithPositions(sr::srDrawBuffer& buffer) {
  std::uint32_t* colors = words(buffer.editColorBuffer());
  for (std::uint32_t y = 0; y < buffer.getHeight(); ++y)
    for (std::uint32_t x = 0; x < buffer.getWidth(); ++x) colors[buffer.getPixelIndex(x, y)] = x | y << 8;
}

// The position words used here stay below 2^24, so none of them can be mistaken for this marker.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

TEST(MortonToRowMajor, TilesLandMirroredAtTheOriginAndAreCutToTheFrame) {
  struct Case {
    std::uint32_t screenWidth, screenHeight, tileSize, frameWidth, frameHeight, originX, originY, threads;
  };
  // The cases cover zero threads, more threads than the four tiles of an 8 x 8 buffer, frames
  // smaller and larger than the source, and shifted origins.
  for (const Case& c : {Case{8, 8, 4, 6, 5, 0, 0, 1}, Case{8, 8, 4, 6, 5, 0, 0, 20}, Case{300, 200, 128, 310, 230, 7, 9, 3},
                        Case{70, 40, 32, 64, 32, 0, 0, 4}, Case{16, 16, 4, 20, 20, 2, 1, 0}}) {
    sr::srDrawBuffer source;
    source.setTilePixelSize(c.tileSize);
    source.setScreenSize(c.screenWidth, c.screenHeight);
    fillWithPositions(source);
    sr::srColorBuffer frame;
    frame.resize(c.frameWidth, c.frameHeight);
    std::fill_n(words(frame), c.frameWidth * c.frameHeight, kUntouched);

    sr::srBufferMortonToRowMajor conversion;
    conversion.setNoThreads(c.threads);
    conversion.setBuffers(&source, &frame, c.originX, c.originY);
    conversion.convertBufferOrdering();

    const std::uint32_t* out = words(frame);
    for (std::uint32_t row = 0; row < c.frameHeight; ++row)
      for (std::uint32_t column = 0; column < c.frameWidth; ++column) {
        // Row 0 is the top: frame row r shows draw-buffer y = height - 1 - r - originY.
        const std::int64_t x = std::int64_t(column) - c.originX;
        // Signed 64-bit arithmetic lets positions left of or below the origin go negative instead
        // of wrapping. With height 20 and originY 1, row 18 shows y = 0, and row 19 gives -1 and
        // must keep the marker.
        const std::int64_t y = std::int64_t(c.frameHeight) - 1 - row - c.originY;
        // These are the same bounds fillWithPositions loops over, so every expected position was
        // really written.
        const bool covered = x >= 0 && y >= 0 && x < source.getWidth() && y < source.getHeight();
        const std::uint32_t expected = covered ? std::uint32_t(x | y << 8) : kUntouched;
        ASSERT_EQ(out[row * c.frameWidth + column], expected)
            << "case " << c.screenWidth << "x" << c.screenHeight << " T " << c.tileSize << ", row " << row
            << " column " << column;
      }
  }
}

TEST(MortonToRowMajor, SmallGridGoldenPositionsAndThreadClamp) {
  sr::srDrawBuffer source;
  source.setTilePixelSize(4);
  source.setScreenSize(8, 8);
  fillWithPositions(source);
  sr::srColorBuffer frame;
  frame.resize(6, 5);
  sr::srBufferMortonToRowMajor conversion;
  conversion.setBuffers(&source, &frame, 0, 0);
  conversion.convertBufferOrdering();
  const std::uint32_t* out = words(frame);
  EXPECT_EQ(out[4 * 6 + 0], 0u);          // draw-buffer (0, 0) at row 4, column 0
  EXPECT_EQ(out[0 * 6 + 5], 5u | 4u << 8); // draw-buffer row 4 at row 0; columns 6, 7 and rows 5-7 dropped

  // The count is clamped to between 1 and 8, and the getter returns the clamped value: 0 becomes 1
  // and 20 becomes 8.
  for (const auto& [requested, clamped] : {std::pair{0u, 1u}, {1u, 1u}, {8u, 8u}, {20u, 8u}}) {
    conversion.setNoThreads(requested);
    EXPECT_EQ(conversion.getNoThreads(), clamped) << requested;
  }
}

TEST(MortonToRowMajor, NegativeOriginSkipsEveryTile) {
  sr::srDrawBuffer source;
  source.setTilePixelSize(128);
  source.setScreenSize(256, 256);
  fillWithPositions(source);
  sr::srColorBuffer frame;
  frame.resize(200, 200);
  std::fill_n(words(frame), 200 * 200, kUntouched);
  sr::srBufferMortonToRowMajor conversion;
  conversion.setNoThreads(4);
  // -1 in both: a 32-bit sum with the tile offset would wrap back into the frame.
  conversion.setBuffers(&source, &frame, 0xFFFFFFFFu, 0xFFFFFFFFu);
  conversion.convertBufferOrdering();
  // In 32 bits, 0xFFFFFFFF + 128 is 127, so the second tile would land inside the 200-pixel frame.
  // All 40000 words must still hold the marker.
  for (std::uint32_t i = 0; i < 200 * 200; ++i) ASSERT_EQ(words(frame)[i], kUntouched) << i;
}

TEST(DepthDrivenBlending, NearerGhostAveragesBytesAndTiesKeepTheMain) {
  // Depths are reciprocal, so the larger one is nearer and 0 means empty. The ghost is blended in
  // only where its depth is strictly greater. Each byte then becomes the average rounded down:
  // 0xFF with 0x00 gives 0x7F, and 0xFF with 0x03 gives 0x81.
  struct Case {
    float ghostDepth, mainDepth;
    std::uint32_t ghost, main, expected;
  };
  const Case cases[] = {
      {0.5f, 0.25f, 0xFF0000FF, 0xFF00FF00, 0xFF007F7F}, // blue ghost nearer than green
      {0.5f, 0.5f, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00},  // equal depths keep the main
      {0.0f, 0.0f, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00},  // an empty ghost never blends
      {0.3f, 0.0f, 0xFFFFFFFF, 0x01030507, 0x80818283},  // an empty main blends with its background
      {0.2f, 0.9f, 0xFFFFFFFF, 0x00000000, 0x00000000},
  };
  // Five cases repeated over groups of four pixels put every case in every position of a group.
  constexpr std::uint32_t kCases = sizeof(cases) / sizeof(cases[0]);
  // The 24 groups divide evenly among 3 threads but not among 16.
  for (std::uint32_t threads : {1u, 3u, 16u}) {
    sr::srDrawBuffer ghost, main;
    ghost.setContents(1);
    for (sr::srDrawBuffer* buffer : {&ghost, &main}) {
      buffer->setTilePixelSize(4);
      buffer->setScreenSize(9, 5); // 12 x 8 padded: 96 words in 24 groups
    }
    const std::uint32_t pixels = 12 * 8;
    // Fills by memory index, not by pixel position, because each word is blended on its own. The
    // padding words are filled and checked too.
    for (std::uint32_t i = 0; i < pixels; ++i) {
      const Case& c = cases[i % kCases];
      ghost.editDepthChannel()[i] = c.ghostDepth;
      main.editDepthChannel()[i] = c.mainDepth;
      words(ghost.editColorBuffer())[i] = c.ghost;
      words(main.editColorBuffer())[i] = c.main;
    }
    sr::srDepthDrivenBlending blending;
    blending.setNoThreads(threads);
    blending.setBuffers(&ghost, &main);
    blending.blendBuffers();
    for (std::uint32_t i = 0; i < pixels; ++i)
      ASSERT_EQ(words(main.editColorBuffer())[i], cases[i % kCases].expected)
          << threads << " threads, pixel " << i << std::hex << " got " << words(main.editColorBuffer())[i];
  }
  // No thread, no job: nothing to cut the buffer into, nothing done.
  sr::srDrawBuffer ghost, main;
  ghost.setScreenSize(8, 8);
  main.setScreenSize(8, 8);
  main.editColorBuffer().clear({0, 1, 0, 1});
  ghost.editDepthChannel()[0] = 1.0f;
  sr::srDepthDrivenBlending blending;
  blending.setNoThreads(0);
  blending.setBuffers(&ghost, &main);
  blending.blendBuffers();
  EXPECT_EQ(words(main.editColorBuffer())[0], 0xFF00FF00u);
}

TEST(FramesAccumulation, RunningMeanIsRoundedWithASixteenBitReciprocal) {
  struct Case {
    std::uint32_t n;
    std::uint8_t accumulated, current, expected;
  };
  // The expected byte is (accumulated * n + current) / (n + 1), rounded to nearest. For n = 1, 10
  // and 13 give 11.5, so 12; for n = 24, 200 and 100 give 4900 / 25 = 196. The rows with 255 in
  // both inputs check that a full byte stays full.
  const Case cases[] = {{1, 10, 13, 12}, {2, 12, 0, 8}, {1, 0, 255, 128}, {1, 255, 255, 255},
                        {24, 200, 100, 196}, {255, 255, 255, 255}, {3, 1, 2, 1}};
  for (const Case& c : cases) {
    for (std::uint32_t threads : {1u, 5u}) {
      sr::srColorBuffer current, accumulation;
      current.resize(7, 3); // 21 pixels: the last group is partly outside the frame
      accumulation.resize(7, 3);
      std::fill_n(current.editData(), 21 * 4, c.current);
      std::fill_n(accumulation.editData(), 21 * 4, c.accumulated);
      sr::srFramesAccumulation accumulator;
      accumulator.setNoThreads(threads);
      accumulator.setBuffers(&current, &accumulation);
      accumulator.addCurrentFrame(c.n);
      // The mean is written back into the accumulation buffer, and all four channels are treated
      // alike, so every byte must match.
      for (int i = 0; i < 21 * 4; ++i)
        ASSERT_EQ(int(accumulation.getData()[i]), int(c.expected)) << "n " << c.n << ", byte " << i;
    }
  }
}

TEST(FramesAccumulation, FrameZeroCopiesAndASeriesConvergesToTheMean) {
  sr::srColorBuffer current, accumulation;
  current.resize(4, 4);
  accumulation.resize(4, 4);
  sr::srFramesAccumulation accumulator;
  accumulator.setNoThreads(2);
  accumulator.setBuffers(&current, &accumulation);
  // Frames alternate 0 and 200 per byte: the mean of n + 1 frames.
  for (std::uint32_t n = 0; n < 25; ++n) {
    // Of the 25 frames, the 12 with odd n hold 200, so the true mean is 2400 / 25 = 96.
    std::fill_n(current.editData(), 64, std::uint8_t(n % 2 ? 200 : 0));
    accumulator.addCurrentFrame(n);
    // Frame 0 has to replace whatever the accumulation buffer held, since there is no earlier mean
    // to weigh in.
    if (n == 0) {
      for (int i = 0; i < 64; ++i) ASSERT_EQ(accumulation.getData()[i], 0);
    }
  }
  const double mean = 200.0 * 12 / 25;
  // Each step rounds to a whole byte and the next one builds on it, so the result may drift from
  // the true mean. One byte stands for all 64, as they receive the same values.
  EXPECT_NEAR(accumulation.getData()[17], mean, 2.0);
}

// The copy of frame 0 is cut among the threads in groups of four pixels:
// sizes that leave the last group partly outside the frame, a single
// pixel, and more threads than groups.
TEST(FramesAccumulation, FrameZeroIsCopiedByteForByteOnAnyNumberOfThreads) {
  // 7 x 3 leaves one pixel after five full groups and 13 x 11 leaves three after 35, while 2 x 2
  // is one group for up to 40 threads.
  for (const auto& [width, height] : {std::pair{7u, 3u}, {1u, 1u}, {13u, 11u}, {2u, 2u}})
    for (std::uint32_t threads : {0u, 1u, 3u, 40u}) {
      sr::srColorBuffer current, accumulation;
      current.resize(width, height);
      accumulation.resize(width, height);
      const std::size_t bytes = std::size_t(width) * height * 4;
      // The pattern repeats only after 256 bytes, so a group copied to the wrong place differs. A
      // skipped byte keeps 0xEE, a value the pattern takes once per period.
      for (std::size_t i = 0; i < bytes; ++i) current.editData()[i] = std::uint8_t(i * 7 + 3);
      std::fill_n(accumulation.editData(), bytes, 0xEE);
      sr::srFramesAccumulation accumulator;
      accumulator.setNoThreads(threads);
      accumulator.setBuffers(&current, &accumulation);
      accumulator.addCurrentFrame(0);
      EXPECT_EQ(std::memcmp(current.getData(), accumulation.getData(), bytes), 0)
          << width << "x" << height << ", " << threads << " threads";
    }
}

} // namespace
