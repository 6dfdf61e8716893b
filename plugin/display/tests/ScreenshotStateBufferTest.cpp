/*
 * Checks the marks kept in one byte per geometry for a screenshot tile, and the verdict drawn from
 * them. The expected bytes show 0x01 for drawn, 0x02 for processed, 0x04 for needed now, 0x08 for
 * needed and 0x10 for a load error. One test sets marks and reads the bytes back; the other
 * rebuilds given bytes through the same calls and then scans them.
 */
#include <LumerisPlugin/ScreenshotStateBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kv::ScreenshotStateBuffer;

std::vector<std::uint8_t> Bytes(const ScreenshotStateBuffer& buffer) {
  return std::vector<std::uint8_t>(buffer.getBytes(), buffer.getBytes() + buffer.getLength());
}

TEST(LumerisDisplayScreenshotState, MarksFollowTheirBitsAndIgnoreIdsPastTheLength) {
  ScreenshotStateBuffer buffer;
  buffer.resize(4);
  EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // The last valid id is 3, so 4 probes the exact edge and 0xFFFFFFFF any index arithmetic that
  // would wrap.
  const std::uint32_t drawn[] = {1, 4, 0xFFFFFFFFu};
  buffer.markDrawn(drawn, 3, false);
  const std::uint32_t failed[] = {2, 70000};
  buffer.markDrawn(failed, 2, true);
  buffer.markProcessed(3);
  buffer.markProcessed(9);
  EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{0x00, 0x01, 0x10, 0x02}));
  // Needed answers whether the geometry was still missing.
  EXPECT_TRUE(buffer.markNeeded(0));
  // Drawn, failed and processed geometries are not missing, so the answer is false, yet they are
  // marked all the same: 0x01 becomes 0x0D.
  EXPECT_FALSE(buffer.markNeeded(1));
  EXPECT_FALSE(buffer.markNeeded(2));
  EXPECT_FALSE(buffer.markNeeded(3));
  EXPECT_FALSE(buffer.markNeeded(4));
  EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{0x0C, 0x0D, 0x1C, 0x0E}));
  // Clears 0x04 and nothing else, so 0x1C becomes 0x18.
  buffer.clearTileMarks();
  EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{0x08, 0x09, 0x18, 0x0A}));
  buffer.clear();
  EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // A null list is tolerated even with a count of 5.
  buffer.markDrawn(nullptr, 5, false);
  // A larger build: a new length, all zero.
  buffer.markProcessed(1);
  buffer.resize(7);
  EXPECT_EQ(Bytes(buffer), std::vector<std::uint8_t>(7, 0));
  EXPECT_EQ(buffer.getState(6), 0);
  EXPECT_EQ(buffer.getState(7), 0);
}

// The lowest id that is missing or in error decides: {0x0C, 0x10} is missing, {0x10, 0x0C} an
// error. An error counts even for a geometry that is not needed.
TEST(LumerisDisplayScreenshotState, ATileIsCompleteWhenNothingNeededIsMissing) {
  using Tile = ScreenshotStateBuffer::TileState;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    Tile expected;
  };
  const Case cases[] = {
      {"empty build", {}, ScreenshotStateBuffer::TileComplete},
      {"nothing needed", {0x00, 0x08, 0x01}, ScreenshotStateBuffer::TileComplete},
      {"needed and drawn", {0x0D, 0x00}, ScreenshotStateBuffer::TileComplete},
      {"needed and processed", {0x0E}, ScreenshotStateBuffer::TileComplete},
      {"needed earlier in the tile only", {0x08}, ScreenshotStateBuffer::TileComplete},
      {"needed now and missing", {0x01, 0x0C}, ScreenshotStateBuffer::GeometryMissing},
      {"missing before an error", {0x0C, 0x10}, ScreenshotStateBuffer::GeometryMissing},
      {"an error before anything missing", {0x10, 0x0C}, ScreenshotStateBuffer::GeometryLoadError},
      {"a needed geometry in error", {0x1C}, ScreenshotStateBuffer::GeometryLoadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenshotStateBuffer buffer;
    buffer.resize(std::uint32_t(c.bytes.size()));
    const std::uint32_t count = std::uint32_t(c.bytes.size());
    // Needed in an earlier visibility of the tile, then in the latest one.
    for (std::uint32_t id = 0; id < count; ++id)
      if (c.bytes[id] & ScreenshotStateBuffer::Needed) buffer.markNeeded(id);
    // markNeeded sets 0x04 and 0x08 together, so clearing the first leaves the trace of an earlier
    // visibility.
    buffer.clearTileMarks();
    for (std::uint32_t id = 0; id < count; ++id) {
      const std::uint8_t b = c.bytes[id];
      if (b & ScreenshotStateBuffer::NeededNow) buffer.markNeeded(id);
      if (b & ScreenshotStateBuffer::Drawn) buffer.markDrawn(&id, 1, false);
      if (b & ScreenshotStateBuffer::Processed) buffer.markProcessed(id);
      if (b & ScreenshotStateBuffer::LoadError) buffer.markDrawn(&id, 1, true);
    }
    // Confirms that the calls rebuilt the row before its verdict is judged. A row with 0x04 but
    // without 0x08 could not pass.
    EXPECT_EQ(Bytes(buffer), c.bytes);
    EXPECT_EQ(buffer.scanTile(), c.expected);
  }
}

} // namespace
