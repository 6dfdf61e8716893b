/*
 * Lays short UTF-16 strings out with a DejaVu Sans face and checks the quads handed to the
 * callback, the returned extent and the alignment shift derived from it. Quads are compared by pen
 * position, with each glyph's own offsets taken off, so the expected values need only advances and
 * the line height. The font is made on the atlas, so the atlas is created first and destroyed
 * last.
 */
#include "node/TextLayout.h"

#include "GLTestContext.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using qz::text_impl::GlyphQuad;
using qz::text_impl::LayoutExtent;
using qz::text_impl::layoutText;

namespace {

constexpr float kNoLimit = std::numeric_limits<float>::max();

struct Laid {
  std::map<std::size_t, GlyphQuad> quads;
  LayoutExtent extent;
};

class qzGLTextNodeLayout : public ::testing::Test {
protected:
  void SetUp() override {
    QZ_REQUIRE_GL();
    mAtlas = qz::qzTextureAtlasData::create(512, 512, 1);
    mFont = qz::qzTextureFont::createFromFile(mAtlas, 20, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(mFont && mFont->hasFace());
  }
  void TearDown() override {
    qz::qzTextureFont::destroy(mFont);
    qz::qzTextureAtlasData::destroy(mAtlas);
  }
  // Quads are keyed by the index of their text unit, so a unit that draws nothing leaves a gap in
  // the map.
  Laid lay(const std::u16string& text, float boxWidth = kNoLimit, float boxHeight = kNoLimit) {
    Laid laid;
    laid.extent = layoutText(*mFont, text, boxWidth, boxHeight, [&](const GlyphQuad& q) { laid.quads[q.index] = q; });
    return laid;
  }
  float penX(const GlyphQuad& q) const { return q.x0 - static_cast<float>(q.glyph->mOffsetX); }
  float penY(const GlyphQuad& q) const { return q.top - static_cast<float>(q.glyph->mOffsetY); }

  qz::qzTextureAtlasData* mAtlas = nullptr;
  qz::qzTextureFont* mFont = nullptr;
};

TEST_F(qzGLTextNodeLayout, LineFeedAndCarriageReturnMoveThePenApart) {
  const float line = mFont->mHeight;
  const float advanceA = mFont->getGlyph(u'A')->mAdvanceX;
  struct Case {
    const char16_t* text;
    std::size_t b;
    float x, y;
  };
  // In "A\r\nB" the B is unit 3: the return sets x to 0 and the feed goes down one line. A feed
  // alone keeps the x after A, a return alone stays on the line.
  for (const Case& c : {Case{u"A\r\nB", 3, 0, -line}, Case{u"A\nB", 2, advanceA, -line}, Case{u"A\rB", 2, 0, 0}}) {
    const Laid laid = lay(c.text);
    SCOPED_TRACE(static_cast<int>(c.b));
    ASSERT_EQ(laid.quads.size(), 2u);
    const GlyphQuad& b = laid.quads.at(c.b);
    EXPECT_FLOAT_EQ(penX(b), c.x);
    EXPECT_FLOAT_EQ(penY(b), c.y);
  }
}

TEST_F(qzGLTextNodeLayout, ANarrowBoxPutsOneGlyphOnEachLineAndAShortOneStops) {
  const Laid laid = lay(u"WWW", 1);
  ASSERT_EQ(laid.quads.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(penX(laid.quads.at(i)), 0);
    EXPECT_FLOAT_EQ(penY(laid.quads.at(i)), -mFont->mHeight * static_cast<float>(i));
  }
  // The lines start at 0, -1 and -2 heights; a box 1.5 heights tall takes only the first two.
  EXPECT_EQ(lay(u"WWW", 1, mFont->mHeight * 1.5f).quads.size(), 2u);
}

TEST_F(qzGLTextNodeLayout, ExtentCoversTheQuadsAndAlignmentShiftsByIt) {
  const Laid laid = lay(u"Ag");
  const GlyphQuad& g = laid.quads.at(1);
  EXPECT_FLOAT_EQ(laid.extent.right, g.x0 + static_cast<float>(g.glyph->mWidth));
  EXPECT_GT(laid.extent.top, 0);
  EXPECT_LT(laid.extent.bottom, 0); // the descender of g
  // Starting at 1 shows that the shift is written as 0 even when the call returns false.
  float dx = 1, dy = 1;
  EXPECT_FALSE(qz::text_impl::alignmentShift(0, laid.extent, dx, dy));
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  ASSERT_TRUE(qz::text_impl::alignmentShift(0x20, laid.extent, dx, dy));
  EXPECT_FLOAT_EQ(dx, -laid.extent.width() / 2);
  EXPECT_EQ(dy, 0);
  ASSERT_TRUE(qz::text_impl::alignmentShift(0x33, laid.extent, dx, dy));
  EXPECT_FLOAT_EQ(dx, -laid.extent.width());
  EXPECT_FLOAT_EQ(dy, -laid.extent.bottom);
}

} // namespace
