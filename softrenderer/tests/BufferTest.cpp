/*
 * Checks the sizes, pixel order, allocation and clearing of the screen buffers, colour buffer and
 * depth pyramids through their public accessors. The early tests compare single buffers with
 * hand-worked numbers. The last one gives two draw buffers the same shape and the same non-zero
 * bytes, clears one with its own methods and the other with the threaded clearing, then compares
 * flat copies of both. Contents are compared as 32-bit words rather than floats, so a match means
 * equal bits.
 */
#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srDrawBufferClearing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool allZero(const void* data, std::size_t words) {
  const auto* w = static_cast<const std::uint32_t*>(data);
  for (std::size_t i = 0; i < words; ++i)
    if (w[i]) return false;
  return true;
}

TEST(DrawBuffer, ViewportIsCoveredByWholeTiles) {
  sr::srDrawBuffer buffer;
  buffer.setScreenSize(1000, 600);
  // The tile size has not been set here, so 128 is the default. 1000 / 128 rounds up to 8 columns
  // and 600 / 128 to 5 rows, giving 8 * 128 = 1024 by 5 * 128 = 640 pixels and 8 * 5 = 40
  // pyramids.
  EXPECT_EQ(buffer.getTilePixelSize(), 128u);
  EXPECT_EQ(buffer.getNoTilesX(), 8u);
  EXPECT_EQ(buffer.getNoTilesY(), 5u);
  EXPECT_EQ(buffer.getWidth(), 1024u);
  EXPECT_EQ(buffer.getHeight(), 640u);
  EXPECT_EQ(buffer.getColorBuffer().getBufferWidth(), 1024u);
  EXPECT_EQ(buffer.getColorBuffer().getBufferHeight(), 640u);
  EXPECT_EQ(buffer.getNoTileHierarchies(), 40u);
  // Index 39 is the last pyramid, so the tile size must have reached the whole array. A level
  // halves the cell side and the finest cell is a 2x2 quad, hence 128 = 2^(6 + 1).
  EXPECT_EQ(buffer.getTileHierarchies()[39].getNoLevels(), 6u);
  EXPECT_EQ(buffer.getScreenWidth(), 1000u);
  EXPECT_EQ(buffer.getScreenHeight(), 600u);
  EXPECT_EQ(buffer.getContents(), 15);
  EXPECT_EQ(buffer.getFaceNormalChannel(), nullptr);
  for (const void* channel : {static_cast<const void*>(buffer.getDepthChannel()),
                              static_cast<const void*>(buffer.getIdentifierChannel()),
                              static_cast<const void*>(buffer.getSurfaceColorChannel()),
                              static_cast<const void*>(buffer.getNormalChannel()),
                              static_cast<const void*>(buffer.getColorBuffer().getData())}) {
    // Null has to be ruled out first, since address 0 would pass the alignment check below. The
    // triangle kernels use aligned 16-byte loads and stores on a quad's four words, which fault on
    // a misaligned channel.
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(channel) % 16, 0u);
  }
  EXPECT_TRUE(allZero(buffer.getDepthChannel(), 1024 * 640));

  // An unchanged padded size keeps the storage; a zero screen keeps it too.
  const float* depth = buffer.getDepthChannel();
  // 1020 x 599 still needs 8 x 5 tiles, so the pointer must not change.
  buffer.setScreenSize(1020, 599);
  EXPECT_EQ(buffer.getDepthChannel(), depth);
  buffer.setScreenSize(0, 0);
  EXPECT_EQ(buffer.getWidth(), 1024u);
  // A zero screen drops the pyramid count to 0 while the padded width stays at 1024, so the two
  // must not be derived from each other in that state.
  EXPECT_EQ(buffer.getNoTileHierarchies(), 0u);
}

TEST(DrawBuffer, PixelsAreMortonOrderedInsideRowOrderedTiles) {
  // The bits of u go to the even places and those of v to the odd ones: u = 5 (101) gives 1 + 16,
  // v = 3 (011) gives 2 + 8, together 27.
  EXPECT_EQ(sr::srDrawBuffer::MortonCode(5, 3), 27u);
  EXPECT_EQ(sr::srDrawBuffer::MortonCode(255, 255), 65535u);
  // A quad is four consecutive words: (u, v), (u+1, v), (u, v+1), (u+1, v+1).
  EXPECT_EQ(sr::srDrawBuffer::MortonCode(2, 6), 44u);
  EXPECT_EQ(sr::srDrawBuffer::MortonCode(3, 6), 45u);
  EXPECT_EQ(sr::srDrawBuffer::MortonCode(2, 7), 46u);
  EXPECT_EQ(sr::srDrawBuffer::MortonCode(3, 7), 47u);

  sr::srDrawBuffer buffer;
  buffer.setScreenSize(1000, 600);
  EXPECT_EQ(buffer.getPixelIndex(5, 3), 27u);
  // One tile to the right skips one tile of 128 * 128 words; one tile down skips a whole row of 8
  // tiles. The offset inside the tile stays 27.
  EXPECT_EQ(buffer.getPixelIndex(128 + 5, 3), 128u * 128u + 27u);
  EXPECT_EQ(buffer.getPixelIndex(5, 128 + 3), 8u * 128u * 128u + 27u);
}

TEST(DrawBuffer, TileSizeIsRoundedAndClampedLikeTheHierarchies) {
  sr::srDrawBuffer buffer;
  buffer.setScreenSize(100, 10);
  // The tile size changes after the screen size, so the buffer must lay itself out again from the
  // remembered 100 x 10: 33 rounds up to 64, which takes 2 columns.
  buffer.setTilePixelSize(33);
  EXPECT_EQ(buffer.getTilePixelSize(), 64u);
  EXPECT_EQ(buffer.getNoTilesX(), 2u);
  EXPECT_EQ(buffer.getWidth(), 128u);
  EXPECT_EQ(buffer.getTileHierarchies()[1].getTilePixelSize(), 64u);
  buffer.setTilePixelSize(0);
  EXPECT_EQ(buffer.getTilePixelSize(), 4u);
  // With tiles of 4 pixels, 100 / 4 = 25 columns fit exactly and 10 / 4 rounds up to 3 rows.
  EXPECT_EQ(buffer.getNoTileHierarchies(), 25u * 3u);
  EXPECT_EQ(buffer.getWidth(), 100u);
}

TEST(TileHierarchy, SizesAreRoundedUpToPowersOfTwoInFourTo256) {
  struct Case {
    std::uint32_t requested, size, levels, cells;
  };
  // Level l holds 4^(l + 1) cells, so size 8 has 4 + 16 = 20. The largest request has no next
  // power of two in 32 bits and must still end at 256.
  for (const Case& c : {Case{0, 4, 1, 4}, Case{1, 4, 1, 4}, Case{2, 4, 1, 4}, Case{3, 4, 1, 4}, Case{4, 4, 1, 4},
                        Case{5, 8, 2, 20}, Case{128, 128, 6, 5460}, Case{129, 256, 7, 21844},
                        Case{300, 256, 7, 21844}, Case{0xFFFFFFFF, 256, 7, 21844}}) {
    sr::srTileHierarchy hierarchy;
    hierarchy.setTilePixelSize(c.requested);
    EXPECT_EQ(hierarchy.getTilePixelSize(), c.size) << c.requested;
    EXPECT_EQ(hierarchy.getNoLevels(), c.levels) << c.requested;
    EXPECT_EQ(sr::srTileHierarchy::GetLevelOffset(hierarchy.getNoLevels()), c.cells) << c.requested;
    hierarchy.clear();
    EXPECT_TRUE(allZero(hierarchy.getData(), c.cells));
  }
  // Each offset is four times the previous one plus 4, as in 4 * 20 + 4 = 84. The offset one past
  // the last level is therefore also the pyramid's total cell count.
  const std::uint32_t offsets[] = {0, 4, 20, 84, 340, 1364, 5460, 21844};
  for (std::uint32_t level = 0; level < 8; ++level)
    EXPECT_EQ(sr::srTileHierarchy::GetLevelOffset(level), offsets[level]) << level;
}

TEST(TileHierarchy, SameSizeKeepsArrayAndContents) {
  sr::srTileHierarchy hierarchy;
  hierarchy.setTilePixelSize(16);
  hierarchy.clear();
  hierarchy.editTile(2, 5) = 0.75f;
  const float* data = hierarchy.getData();
  // 13 rounds up to 16, the size already set, so the array and the cell written above must
  // survive.
  hierarchy.setTilePixelSize(13);
  EXPECT_EQ(hierarchy.getData(), data);
  EXPECT_EQ(hierarchy.getTile(2, 5), 0.75f);
  // Level 2 starts after the 4 + 16 cells of levels 0 and 1.
  EXPECT_EQ(hierarchy.getData()[20 + 5], 0.75f);
}

TEST(ColorBuffer, ClearTruncatesAndClampsEachComponent) {
  struct Case {
    Wm4::ColorRGBA color;
    std::uint32_t word;
  };
  // Alpha is the top byte, then red, green and blue. 0.5 * 255 = 127.5 truncates to 7F and 0.999 *
  // 255 = 254.7 to FE, where rounding would give 80 and FF; 2.0 and -1.0 clamp to FF and 00.
  for (const Case& c : {Case{{1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF7F00u}, Case{{2.0f, -1.0f, 0.999f, 0.5f}, 0x7FFF00FEu},
                        Case{{0.0f, 0.0f, 0.0f, 0.0f}, 0u}}) {
    sr::srColorBuffer buffer;
    buffer.resize(3, 3); // 9 words: the last group of four ends in the rounding
    buffer.clear(c.color);
    const auto* words = reinterpret_cast<const std::uint32_t*>(buffer.getData());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(words[i], c.word) << std::hex << c.word << " word " << i;
  }
  sr::srColorBuffer empty;
  empty.clear({1, 1, 1, 1}); // no data: nothing
  empty.clear();
  EXPECT_EQ(empty.getData(), nullptr);
}

TEST(ScreenBuffer, SetContentsReallocatesZeroedChannels) {
  sr::srScreenBuffer buffer;
  buffer.resize(256, 256);
  // Non-zero bytes make sure that the zeros found after setContents come from that call and not
  // from the first allocation.
  std::memset(buffer.editDepthChannel(), 0xAB, 256 * 256 * 4);
  buffer.setContents(1);
  EXPECT_EQ(buffer.getContents(), 1);
  ASSERT_NE(buffer.getDepthChannel(), nullptr);
  EXPECT_TRUE(allZero(buffer.getDepthChannel(), 256 * 256));
  EXPECT_EQ(buffer.getIdentifierChannel(), nullptr);
  EXPECT_EQ(buffer.getSurfaceColorChannel(), nullptr);
  EXPECT_EQ(buffer.getNormalChannel(), nullptr);
  buffer.clearBuffers(2); // an absent channel is ignored
  EXPECT_EQ(buffer.getWidth(), 256u);

  buffer.setContents(31);
  ASSERT_NE(buffer.getFaceNormalChannel(), nullptr);
  std::memset(buffer.editIdentifierChannel(), 1, 256 * 256 * 4);
  std::memset(buffer.editNormalChannel(), 1, 256 * 256 * 4);
  // Bit 2 selects the identifiers and 16 the face normals; the normal channel is not selected and
  // must keep its bytes.
  buffer.clearBuffers(2 | 16);
  EXPECT_TRUE(allZero(buffer.getIdentifierChannel(), 256 * 256));
  EXPECT_FALSE(allZero(buffer.getNormalChannel(), 256 * 256));

  buffer.resize(0, 7);
  EXPECT_EQ(buffer.getDepthChannel(), nullptr);
}

/// Every word of a draw buffer's channels, colour buffer and pyramids.
std::vector<std::uint32_t> contentsOf(const sr::srDrawBuffer& buffer) {
  std::vector<std::uint32_t> all;
  const std::size_t words = std::size_t(buffer.getWidth()) * buffer.getHeight();
  auto append = [&](const void* data, std::size_t count) {
    // An absent channel adds nothing, so buffers with different channels would also differ in
    // length.
    if (!data) return;
    const auto* w = static_cast<const std::uint32_t*>(data);
    all.insert(all.end(), w, w + count);
  };
  append(buffer.getDepthChannel(), words);
  append(buffer.getIdentifierChannel(), words);
  append(buffer.getSurfaceColorChannel(), words);
  append(buffer.getNormalChannel(), words);
  append(buffer.getFaceNormalChannel(), words);
  const sr::srColorBuffer& color = buffer.getColorBuffer();
  append(color.getData(), std::size_t(color.getBufferWidth()) * color.getBufferHeight());
  for (std::uint32_t t = 0; t < buffer.getNoTileHierarchies(); ++t) {
    const sr::srTileHierarchy& pyramid = buffer.getTileHierarchies()[t];
    append(pyramid.getData(), sr::srTileHierarchy::GetLevelOffset(pyramid.getNoLevels()));
  }
  return all;
}

/// A buffer of the given shape whose every word is `fill`.
void shapeAndFill(sr::srDrawBuffer& buffer, std::int32_t contents, std::uint32_t tile, std::uint32_t width,
                  std::uint32_t height, unsigned char fill) {
  buffer.setContents(contents);
  buffer.setTilePixelSize(tile);
  buffer.setScreenSize(width, height);
  // The padded size is read back after shaping, because the fill must reach the pixels beyond the
  // requested screen: 70 x 40 with tiles of 32 is stored as 96 x 64.
  const std::size_t bytes = std::size_t(buffer.getWidth()) * buffer.getHeight() * 4;
  void* arrays[] = {buffer.editDepthChannel(),         buffer.editIdentifierChannel(),
                    buffer.editSurfaceColorChannel(),  buffer.editNormalChannel(),
                    buffer.editFaceNormalChannel(),    buffer.editColorBuffer().editData()};
  for (void* array : arrays)
    if (array) std::memset(array, fill, bytes);
  for (std::uint32_t t = 0; t < buffer.getNoTileHierarchies(); ++t) {
    sr::srTileHierarchy& pyramid = buffer.editTileHierarchies()[t];
    std::memset(pyramid.editData(), fill, sr::srTileHierarchy::GetLevelOffset(pyramid.getNoLevels()) * 4);
  }
}

TEST(DrawBufferClearing, WritesTheWordsOfTheBuffersOwnClearsOnAnyNumberOfThreads) {
  struct Case {
    std::int32_t contents, cleared;
    std::uint32_t tile, width, height, threads;
  };
  const Wm4::ColorRGBA color(0.2f, 0.4f, 0.6f, 0.8f);
  // The cases include 40 threads for only 2 x 2 tiles, a single thread, and a thread count of 0,
  // as well as channel masks that clear only some of the channels present.
  for (const Case& c : {Case{15, 3, 128, 1000, 600, 4}, Case{31, 31, 32, 70, 40, 3}, Case{1, 1, 4, 6, 5, 40},
                        Case{31, 2 | 16, 16, 100, 30, 1}, Case{15, 3, 8, 30, 20, 0}}) {
    sr::srDrawBuffer expected, cleared;
    // Both buffers start from the same fill, so a channel that one clearing touches and the other
    // leaves alone shows up as a difference.
    shapeAndFill(expected, c.contents, c.tile, c.width, c.height, 0xA5);
    shapeAndFill(cleared, c.contents, c.tile, c.width, c.height, 0xA5);
    expected.clearBuffers(c.cleared);
    expected.editColorBuffer().clear(color);
    expected.clearTileHierarchies();

    sr::srDrawBufferClearing clearing;
    clearing.setNoThreads(c.threads);
    clearing.clear(cleared, c.cleared, color);
    EXPECT_EQ(contentsOf(cleared), contentsOf(expected))
        << c.width << "x" << c.height << " T " << c.tile << ", " << c.threads << " threads, channels " << c.cleared;
  }
}

} // namespace
