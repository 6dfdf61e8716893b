/*
 * Checks glyph caching from the outside, by comparing returned glyph pointers, entry counts and
 * total cost, and by counting how often font files are read. A font has to be made current with
 * setCurrentFont before getGlyph renders from it. fitCache then trims the cache and leaves no font
 * current, so a test that trims selects its font again before it asks for real glyphs. The face
 * tests repeat that cycle to show which parsed faces survive a trim. The last test gives the cache
 * no font files at all, to pin the squares drawn instead.
 */
#include <qzGLText/Font.h>
#include <qzGLText/FontCache.h>
#include <qzGLText/FontLoader.h>

#include "GLTextTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <numeric>

using qz::annotation::Font;
using qz::annotation::FontCache;
using qz::annotation::FontDescriptor;
using qz::annotation::FontLoader;

namespace {

class qzGLTextFontCache : public ::testing::Test {
protected:
  void SetUp() override {
    qztest::RegisterTestFonts(mCache.editFontLoader());
    mCache.editFontLoader().setGetFontDataCallback(&FontLoader::ReadFileCallback, nullptr);
  }
  const FontDescriptor mSans{"DejaVu Sans", false, false};
  FontCache mCache;
};

TEST(qzGLTextFont, PixelSizeIsAtLeastTwo) {
  FontLoader loader;
  qztest::RegisterTestFonts(loader);
  loader.setGetFontDataCallback(&FontLoader::ReadFileCallback, nullptr);
  Font font;
  ASSERT_TRUE(font.loadFont(FontDescriptor("DejaVu Sans", false, false), loader, nullptr));
  // A freshly loaded font already has a size, 16, before any call of setPixelSize.
  EXPECT_EQ(font.getPixelSize(), 16);
  struct Case {
    unsigned short asked, used;
  };
  // Requests below 2 are raised to 2, so 0 and 1 both read back as 2, while 40 passes unchanged.
  // The metrics must keep their signs even at the smallest size: ascender positive, descender
  // negative.
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{40, 40}}) {
    font.setPixelSize(c.asked);
    EXPECT_EQ(font.getPixelSize(), c.used) << c.asked;
    EXPECT_GT(font.getAscender64thPx(), 0) << c.asked;
    EXPECT_LT(font.getDescender64thPx(), 0) << c.asked;
  }
  font.unloadFont();
  EXPECT_EQ(font.getPixelSize(), 0);
  EXPECT_EQ(font.getHeight64thPx(), 0);
}

TEST_F(qzGLTextFontCache, BlankHasNoBitmapAndCostsForty) {
  mCache.setCurrentFont(mSans, 16);
  const Font::Glyph* space = mCache.getGlyph(' ');
  EXPECT_FALSE(space->hasBitmap());
  EXPECT_EQ(space->mSize[0], 0);
  EXPECT_EQ(space->mSize[1], 0);
  EXPECT_GT(space->mAdvance64thPx, 0);
  EXPECT_EQ(mCache.getTotalCost(), 40u);

  const Font::Glyph* a = mCache.getGlyph('a');
  ASSERT_TRUE(a->hasBitmap());
  // Two entries at 40 each make the 80; the rest is one byte per bitmap pixel. A 9 by 9 'a' would
  // give 80 + 81 = 161.
  EXPECT_EQ(mCache.getTotalCost(), 80u + a->mSize[0] * a->mSize[1]);
  EXPECT_EQ(a->mSize64thPx[0], a->mSize[0] * 64u);
}

// 'T' has its bar at the top, 'L' at the bottom: a bottom-up bitmap has its
// fullest row last for 'T' and first for 'L'.
TEST_F(qzGLTextFontCache, BitmapsAreStoredBottomUp) {
  mCache.setCurrentFont(mSans, 32);
  struct Case {
    unsigned int codePoint;
    bool barLast;
  };
  for (const Case c : {Case{'T', true}, Case{'L', false}}) {
    const Font::Glyph* glyph = mCache.getGlyph(c.codePoint);
    ASSERT_TRUE(glyph->hasBitmap());
    const int width = glyph->mSize[0];
    const unsigned char* first = glyph->mBitmap.get();
    // Rows follow each other without padding, so the last one begins (height - 1) * width bytes
    // in: for 20 rows of 18 pixels that is byte 342.
    const unsigned char* last = first + std::size_t(glyph->mSize[1] - 1) * width;
    const int firstSum = std::accumulate(first, first + width, 0);
    const int lastSum = std::accumulate(last, last + width, 0);
    EXPECT_EQ(lastSum > firstSum, c.barLast) << char(c.codePoint);
  }
}

TEST_F(qzGLTextFontCache, OneEntryPerGlyphAndSize) {
  mCache.setCurrentFont(mSans, 16);
  const Font::Glyph* small = mCache.getGlyph('x');
  EXPECT_EQ(mCache.getGlyph('x'), small);
  mCache.setCurrentFont(mSans, 24);
  const Font::Glyph* large = mCache.getGlyph('x');
  EXPECT_NE(large, small);
  // Reads small after another size was rendered, so a cached glyph has to stay at its address
  // while entries are added.
  EXPECT_GT(large->mSize[1], small->mSize[1]);
  EXPECT_EQ(mCache.getGlyphCount(), 2u);
  // Code points the face lacks share glyph 0.
  const Font::Glyph* missing = mCache.getGlyph(0x10FFFD);
  EXPECT_EQ(missing->mGlyphIndex, 0u);
  // Two different code points give one pointer, so entries are shared by glyph index and not by
  // code point.
  EXPECT_EQ(mCache.getGlyph(0x10FFFC), missing);
}

TEST_F(qzGLTextFontCache, FitCacheKeepsTheMostRecentWithinBudget) {
  struct Case {
    std::uint64_t maxCost, maxCount;
    std::uint64_t kept;
  };
  // A cost limit of 1u << 30 is far above what three small glyphs need, which leaves the count to
  // decide: 2 drops 'a', the oldest. With 41 the blank fits at 40, but 'b' would add 40 plus its
  // bitmap, so one stays. A zero in either limit empties the cache.
  for (const Case c : {Case{0, 100, 0}, Case{0, 0, 0}, Case{1u << 30, 0, 0}, Case{1u << 30, 2, 2},
                       Case{1u << 30, 100, 3}, Case{41, 100, 1}}) {
    FontCache cache;
    qztest::RegisterTestFonts(cache.editFontLoader());
    cache.editFontLoader().setGetFontDataCallback(&FontLoader::ReadFileCallback, nullptr);
    cache.setCurrentFont(mSans, 16);
    cache.getGlyph('a');
    cache.getGlyph('b');
    const Font::Glyph* space = cache.getGlyph(' ');
    cache.fitCache(c.maxCost, c.maxCount);
    EXPECT_EQ(cache.getGlyphCount(), c.kept) << c.maxCost << " " << c.maxCount;
    if (c.kept == 1) {
      // 40 is the cost of a blank, which shows that the survivor is the space, the glyph asked for
      // last.
      EXPECT_EQ(cache.getTotalCost(), 40u);
    }
    EXPECT_EQ(cache.getFontCount(), c.kept ? 1u : 0u);
    // No font is current after a trim.
    const Font::Glyph* empty = cache.getGlyph('a');
    // Without a current font getGlyph still returns a glyph that can be read, with no bitmap and
    // no advance, and not null.
    EXPECT_FALSE(empty->hasBitmap());
    EXPECT_EQ(empty->mAdvance64thPx, 0);
    if (c.kept) {
      cache.setCurrentFont(mSans, 16);
      // The same pointer comes back, so trimming leaves the kept glyphs where they are.
      EXPECT_EQ(cache.getGlyph(' '), space);
    }
  }
}

// Every face parsed reads its file through the callback once, so counting
// reads counts the faces opened.
bool CountingRead(const std::string& path, std::vector<unsigned char>& bytes, void* user) {
  ++*static_cast<int*>(user);
  return FontLoader::ReadFileCallback(path, bytes, nullptr);
}

TEST(qzGLTextFontCacheFaces, FacesStayOpenAcrossPacksWithinTheirBound) {
  int reads = 0;
  FontCache cache;
  qztest::RegisterTestFonts(cache.editFontLoader());
  cache.editFontLoader().setGetFontDataCallback(&CountingRead, &reads);
  // One pack selects a font, renders a glyph and trims with generous limits, so the glyphs stay
  // and it is the bound on open faces that gets tested.
  const auto pack = [&cache](const FontDescriptor& descriptor) {
    cache.setCurrentFont(descriptor, 16);
    EXPECT_TRUE(cache.getFont().isLoaded()) << descriptor.toString();
    cache.getGlyph('a');
    cache.fitCache(1u << 30, 1000);
  };
  const FontDescriptor styles[] = {{"DejaVu Sans", false, false},
                                   {"DejaVu Sans", true, false},
                                   {"DejaVu Sans", false, true},
                                   {"DejaVu Sans", true, true}};
  for (const FontDescriptor& style : styles) pack(style);
  // Later checks compare with this baseline, so they hold however many reads the loader needed to
  // find the four styles.
  const int firstPacks = reads;
  for (int round = 0; round < 3; ++round)
    for (const FontDescriptor& style : styles) pack(style);
  EXPECT_EQ(reads, firstPacks) << "a face kept open was parsed again";

  // A missing family falls back to a face already open: resolving it the
  // first time reads the file, later packs share the open face.
  pack(FontDescriptor("Nowhere", true, false));
  const int resolved = reads;
  pack(FontDescriptor("Nowhere", true, false));
  pack(styles[1]);
  EXPECT_EQ(reads, resolved);

  // A fifth face closes the one used longest ago (the regular style).
  pack(FontDescriptor("DejaVu Math TeX Gyre", false, false));
  const int fifth = reads;
  // The bound is four faces: the math face and these three fill it. The regular style was last
  // used in the rounds above, before all of them, so it is the one that has to be read again
  // below.
  for (const FontDescriptor& style : {styles[1], styles[2], styles[3]}) pack(style);
  EXPECT_EQ(reads, fifth);
  pack(styles[0]);
  EXPECT_EQ(reads, fifth + 1);

  // A trim to nothing closes every face.
  cache.fitCache(0, 0);
  pack(styles[1]);
  // One read for the regular style above and one for the bold face, which the trim had closed.
  EXPECT_EQ(reads, fifth + 2);
}

// "Used last" counts every switch to a font, not only its first one in a
// pack: a face a pack returns to after opening four others stays open.
TEST(qzGLTextFontCacheFaces, FaceReturnedToLastInAPackStaysOpen) {
  int reads = 0;
  FontCache cache;
  qztest::RegisterTestFonts(cache.editFontLoader());
  cache.editFontLoader().setGetFontDataCallback(&CountingRead, &reads);
  const FontDescriptor faces[] = {{"DejaVu Sans", false, false},
                                  {"DejaVu Sans", true, false},
                                  {"DejaVu Sans", false, true},
                                  {"DejaVu Sans", true, true},
                                  {"DejaVu Math TeX Gyre", false, false}};
  for (const FontDescriptor& face : faces) {
    cache.setCurrentFont(face, 16);
    cache.getGlyph('a');
  }
  // Five faces exceed the bound of four by one. Going by first use, faces[0] would be the one to
  // close; this switch makes it the latest, and the bold face becomes the oldest.
  cache.setCurrentFont(faces[0], 16);
  cache.getGlyph('b');
  cache.fitCache(1u << 30, 1000);
  const int opened = reads;
  cache.setCurrentFont(faces[0], 16);
  EXPECT_TRUE(cache.getFont().isLoaded());
  EXPECT_EQ(reads, opened) << "the face used last in the pack was closed";
}

TEST(qzGLTextFontCacheFailure, UnloadableFontDrawsSquares) {
  qztest::LogCapture log;
  FontCache cache;
  cache.editFontLoader().setGetFontDataCallback(&FontLoader::ReadFileCallback, nullptr);
  cache.setCurrentFont(FontDescriptor("Nowhere", false, false), 20);
  // The doubled quotes arise because toString already quotes the family name and the message puts
  // quotes around the whole.
  EXPECT_EQ(log.count("Fail to load font ''Nowhere' Regular', error was Fail to retrieve font data"), 1);
  EXPECT_EQ(cache.getFont().getPixelSize(), 20);
  EXPECT_EQ(cache.getFont().getAscender64thPx(), 20 * 64);
  const Font::Glyph* glyph = cache.getGlyph('A');
  ASSERT_TRUE(glyph->hasBitmap());
  EXPECT_EQ(glyph->mSize[0], 16);
  EXPECT_EQ(glyph->mSize[1], 16);
  EXPECT_EQ(glyph->mAdvance64thPx, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(glyph->mBitmap[i], 127) << i;
  // Not tried again before the next trim.
  cache.setCurrentFont(FontDescriptor("Other", false, false), 20);
  // Going through another failing font first shows that failures are remembered per font and not
  // just for the current one: the count stays at 1.
  cache.setCurrentFont(FontDescriptor("Nowhere", false, false), 20);
  EXPECT_EQ(log.count("Fail to load font ''Nowhere' Regular', error was Fail to retrieve font data"), 1);
}

} // namespace
