/*
 * Checks how annotation trees become packs: frame sizes and offsets, glyph quads, shared raster
 * entries and the pack image. Helpers build small trees of texts and rasters, the fixture wraps
 * them in a named view and runs BuildAnnotationPack, and the tests compare the resulting records
 * with values worked out from the metrics. Glyph positions are in 1/64 px with y growing upwards,
 * while frame sizes and offsets are in whole-pixel units. Log output is captured, since some
 * failures show only as warnings. The last test compares a complete pack with stored files.
 */
#include "layout/AnnotationPackBuilder.h"

#include "GLTextTestSupport.h"
#include "QzLogCapture.h"

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

using namespace qz;
using namespace qz::annotation;
using namespace qz::annotation::impl;

namespace {

using Segment = qzAnnotationText::TextSegment;

// Each inner vector is one line of text; an empty one is an empty line.
qzPointer<qzAnnotationText> MakeText(const std::vector<std::vector<Segment>>& lines) {
  qzPointer<qzAnnotationText> text = new qzAnnotationText();
  text->mDefaultTextProperties.setFontName("DejaVu Sans");
  for (const auto& line : lines) text->mLines.push_back(line);
  return text;
}

// An empty string becomes a line with no segments, not a segment with empty text. Callers spell
// out the vector type to choose between the two overloads.
qzPointer<qzAnnotationText> MakeText(const std::vector<std::string>& lines) {
  std::vector<std::vector<Segment>> segments;
  for (const std::string& line : lines) {
    segments.emplace_back();
    if (!line.empty()) segments.back().emplace_back(line, qzAnnotationText::SEGMENT_STANDARD);
  }
  return MakeText(segments);
}

qzPointer<qzAnnotationRaster> MakeRaster(const std::string& name, float widthPx, float heightPx) {
  qzPointer<qzAnnotationRaster> raster = new qzAnnotationRaster();
  raster->mRasterName = name;
  // 12 pt at 96 dpi: 16 px an em.
  raster->mSizeEm = {widthPx / 16.0f, heightPx / 16.0f};
  return raster;
}

// Takes the anchor as a plain number so that a test can run through the values in a table.
void Attach(const qzPointer<qzAnnotationInterface>& parent, const qzPointer<qzAnnotationInterface>& child, int anchor) {
  qzAnnotationInterface::SubAnnot entry;
  entry.mAnnot = child;
  entry.mAnchor = qzAnnotationInterface::AnchorLocation(anchor);
  parent->editSubAnnots().push_back(entry);
}

// One text context serves all builds of a test, so its font cache carries over from one build to
// the next.
class qzGLTextLayout : public ::testing::Test {
protected:
  void SetUp() override {
    qztest::RegisterTestFonts(mContext.mFontCache.editFontLoader());
    mContext.mFontCache.editFontLoader().setGetFontDataCallback(&FontLoader::ReadFileCallback, nullptr);
  }
  // The view lives only for this call; the pack is returned on its own. The name matters to tests
  // that look for it in log messages.
  AnnotationPack build(const std::vector<qzPointer<qzAnnotationInterface>>& roots, const std::string& name = "view") {
    qzPointer<qzAnnotationView> view = new qzAnnotationView();
    view->SetName(name);
    view->mAnnotations = roots;
    AnnotationPack pack;
    EXPECT_TRUE(BuildAnnotationPack(mContext, *view, pack));
    return pack;
  }
  // Glyph extents of a frame, 1/64 px.
  struct Extent {
    // The limits start reversed so that the first glyph replaces all four. An empty range leaves
    // them that way.
    std::int64_t left = LLONG_MAX, right = LLONG_MIN, bottom = LLONG_MAX, top = LLONG_MIN;
  };
  // Covers glyphs from up to, but not including, to, which is cut to the glyph count. Origins are
  // lower left corners in 1/64 px and sizes are in pixels: origin 256 with a width of 10 gives a
  // right edge of 256 + 640 = 896.
  static Extent extentOf(const FrameRecord& frame, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    Extent e;
    for (std::size_t i = from; i < std::min(to, frame.mGlyphs.size()); ++i) {
      const GlyphQuad& q = frame.mGlyphs[i];
      e.left = std::min<std::int64_t>(e.left, q.mOrigin64thPx[0]);
      e.right = std::max<std::int64_t>(e.right, q.mOrigin64thPx[0] + q.mSize[0] * 64);
      e.bottom = std::min<std::int64_t>(e.bottom, q.mOrigin64thPx[1]);
      e.top = std::max<std::int64_t>(e.top, q.mOrigin64thPx[1] + q.mSize[1] * 64);
    }
    return e;
  }
  // Selects the font on every call because a build leaves the cache without a sized font. The
  // default of 16 px is the size of one em under the default metrics.
  const Font::Glyph& glyphOf(unsigned int codePoint, unsigned short pixels = 16) {
    mContext.mFontCache.setCurrentFont(FontDescriptor("DejaVu Sans", false, false), pixels);
    return *mContext.mFontCache.getGlyph(codePoint);
  }
  // Rounds up to an even number of pixels, 128 being two of them: 1000 becomes 1024, and 1024
  // stays. Meant for values that are not negative.
  static std::int64_t RoundUp128(std::int64_t v) { return (v + 127) / 128 * 128; }

  AnnotationTextContext mContext{AnnotationRenderMetrics()};
  qztest::LogCapture mLog;
};

TEST_F(qzGLTextLayout, DefaultMetrics) {
  const AnnotationRenderMetrics metrics;
  // In 1/64 px: a margin of 4 px and spacings of 1 px.
  EXPECT_EQ(metrics.getMarginSize64thPx(), 256u);
  EXPECT_EQ(metrics.getSegmentSpacing64thPx(), 64u);
  EXPECT_EQ(metrics.getLineSpacing64thPx(), 64u);
  // Spacings below one pixel are raised to it.
  const AnnotationRenderMetrics tiny(10.0f, 1.0f, 0.01f, 0.0f, 72.0f);
  EXPECT_EQ(tiny.getMarginSize64thPx(), 64u);
  EXPECT_EQ(tiny.getSegmentSpacing64thPx(), 64u);
  EXPECT_EQ(tiny.getLineSpacing64thPx(), 64u);
}

TEST_F(qzGLTextLayout, OneLineHasItsMarginsAndEvenSizes) {
  const AnnotationPack pack = build({MakeText(std::vector<std::string>{"Hello"})});
  ASSERT_EQ(pack.mFrames.size(), 1u);
  const FrameRecord& frame = pack.mFrames[0];
  ASSERT_EQ(frame.mGlyphs.size(), 5u);
  // Counts quads, not distinct glyphs: the l of "Hello" is counted twice.
  EXPECT_EQ(pack.mGlyphTotal, 5u);
  const Extent e = extentOf(frame);
  // Left margin 4 px (the first glyph at its bearing right of it), bottom
  // 4 px; right 8 px and top 4 px before the rounding to even pixels.
  EXPECT_EQ(frame.mGlyphs[0].mOrigin64thPx[0], 256 + glyphOf('H').mBearing64thPx[0]);
  // The lowest glyph edge, not the baseline, sits on the margin.
  EXPECT_EQ(e.bottom, 256);
  // For a right edge of 2500, 2500 + 512 = 3012 rounds up to 3072, a width of 48 px.
  EXPECT_EQ(std::int64_t(frame.mSize[0] * 64), RoundUp128(e.right + 512));
  EXPECT_EQ(std::int64_t(frame.mSize[1] * 64), RoundUp128(e.top + 256));
  EXPECT_EQ(int(frame.mSize[0]) % 2, 0);
  EXPECT_EQ(int(frame.mSize[1]) % 2, 0);
  EXPECT_EQ(frame.mOffset[0], 0.0f);
  // Minus one marks a frame that shows text, not a raster.
  EXPECT_EQ(frame.mRasterIndex, -1);
}

TEST_F(qzGLTextLayout, LinesStackDownwardsOneSpacingApart) {
  const AnnotationPack two = build({MakeText(std::vector<std::string>{"x", "x"})});
  const FrameRecord& frame = two.mFrames[0];
  ASSERT_EQ(frame.mGlyphs.size(), 2u);
  const Extent first = extentOf(frame, 0, 1), second = extentOf(frame, 1, 2);
  // The gap is measured between glyph edges, from the bottom of the upper x to the top of the
  // lower one: 64 is one pixel.
  EXPECT_EQ(first.bottom - second.top, 64);
  EXPECT_EQ(first.left, second.left);

  // An empty line between them adds the default size (16 px) and a spacing.
  const AnnotationPack three = build({MakeText(std::vector<std::string>{"x", "", "x"})});
  const Extent top = extentOf(three.mFrames[0], 0, 1), bottom = extentOf(three.mFrames[0], 1, 2);
  // 64 + 1024 + 64 = 1152, or 18 px between the two glyphs.
  EXPECT_EQ(top.bottom - bottom.top, 64 + 16 * 64 + 64);
}

TEST_F(qzGLTextLayout, ScriptsStartTogetherAfterTheNormalRun) {
  using T = qzAnnotationText;
  // Glyphs come in segment order: 0 is the first X, 1 and 2 the superscript, 3 the subscript and 4
  // the last X.
  const AnnotationPack pack = build({MakeText(std::vector<std::vector<Segment>>{
      {Segment("X", T::SEGMENT_STANDARD), Segment("22", T::SEGMENT_SUPERSCRIPT), Segment("2", T::SEGMENT_SUBSCRIPT),
       Segment("X", T::SEGMENT_STANDARD)}})});
  const FrameRecord& frame = pack.mFrames[0];
  ASSERT_EQ(frame.mGlyphs.size(), 5u);
  const GlyphQuad &upper = frame.mGlyphs[1], &lower = frame.mGlyphs[3], &after = frame.mGlyphs[4];
  EXPECT_EQ(upper.mOrigin64thPx[0], lower.mOrigin64thPx[0]);
  // The bottom of the superscript lies above the top of the subscript, so the two can share a
  // start without overlapping.
  EXPECT_GT(upper.mOrigin64thPx[1], lower.mOrigin64thPx[1] + lower.mSize[1] * 64);
  // The wider upper script sets where the next normal run starts.
  EXPECT_GT(after.mOrigin64thPx[0], frame.mGlyphs[2].mOrigin64thPx[0] + frame.mGlyphs[2].mSize[0] * 64);
  EXPECT_LT(upper.mSize[1], frame.mGlyphs[0].mSize[1]);
}

// Offsets run from centre to centre. Beside the parent, x is (100 + 60) / 2 + 2 = 82; above or
// below it, y is (40 + 20) / 2 + 2 = 32. Aligned edges give half the difference in size: (100 -
// 60) / 2 = 20 and (40 - 20) / 2 = 10.
TEST_F(qzGLTextLayout, AttachedFramesSitByTheirAnchor) {
  struct Case {
    int anchor;
    float x, y;
  };
  // Parent 100 x 40 px, child 60 x 20 px, 2 px apart.
  for (const Case c : {Case{0, 0, 0}, Case{1, -20, -32}, Case{2, 0, -32}, Case{3, 20, -32}, Case{4, -20, 32},
                       Case{5, 0, 32}, Case{6, 20, 32}, Case{7, -82, -10}, Case{8, -82, 0}, Case{9, -82, 10},
                       Case{10, 82, -10}, Case{11, 82, 0}, Case{12, 82, 10}, Case{13, 0, 0}}) {
    qzPointer<qzAnnotationInterface> parent = MakeRaster("p", 100, 40);
    qzPointer<qzAnnotationInterface> child = MakeRaster("c", 60, 20);
    qzPointer<qzAnnotationInterface> grandChild = MakeRaster("c", 60, 20);
    Attach(parent, child, c.anchor);
    // Both are 20 px high, so anchor 5 adds (20 + 20) / 2 + 2 = 22 to y and nothing to x.
    Attach(child, grandChild, 5);
    const AnnotationPack pack = build({parent});
    ASSERT_EQ(pack.mFrames.size(), 3u);
    EXPECT_EQ(pack.mFrames[0].mSize[0], 100.0f);
    EXPECT_EQ(pack.mFrames[1].mSize[1], 20.0f);
    EXPECT_EQ(pack.mFrames[1].mOffset[0], c.x) << c.anchor;
    EXPECT_EQ(pack.mFrames[1].mOffset[1], c.y) << c.anchor;
    // Offsets add up to the tree's root, unless a level is placed freely.
    EXPECT_EQ(pack.mFrames[2].mOffset[0], c.anchor == 0 ? 0.0f : c.x) << c.anchor;
    // With anchor 1 the child is at -20, -32 and the grandchild at -20, -10.
    EXPECT_EQ(pack.mFrames[2].mOffset[1], (c.anchor == 0 ? 0.0f : c.y) + 22.0f) << c.anchor;
  }
}

TEST_F(qzGLTextLayout, RastersShareCatalogEntries) {
  // The two "logo" rasters differ in size on purpose: entries are shared by name, while each frame
  // keeps its own size.
  const AnnotationPack pack = build({MakeRaster("logo", 32, 32), MakeRaster("other", 10, 10), MakeRaster("logo", 8, 8)});
  ASSERT_EQ(pack.mRasters.size(), 2u);
  EXPECT_EQ(pack.mRasters[0].mName, "logo");
  EXPECT_EQ(pack.mRasters[0].mReferenceCount, 2u);
  EXPECT_EQ(pack.mRasters[1].mName, "other");
  // Entries are numbered in order of first use, and frames refer to them by that number.
  EXPECT_EQ(pack.mRasters[1].mIndex, 1u);
  EXPECT_EQ(pack.mFrames[2].mRasterIndex, 0);
  EXPECT_EQ(pack.mFrames[1].mRasterIndex, 1);
  // Without any text the image exists but has no size, so it can be read without a null check.
  EXPECT_EQ(pack.mImage->GetBound(0), 0);
  EXPECT_EQ(pack.mImage->GetBound(1), 0);
}

TEST_F(qzGLTextLayout, GlyphsBeyondThePackHeightAreReportedOnce) {
  qzPointer<qzAnnotationText> text = MakeText(std::vector<std::string>{"WMQOGDHN"});
  // About 900 px glyphs: two rows of bands hold two of them.
  text->mDefaultTextProperties.setFontHeightEm(900.0f / 16.0f);
  const AnnotationPack pack = build({text}, "big");
  const FrameRecord& frame = pack.mFrames[0];
  std::uint64_t left = 0;
  // Pack position 0, 0 is taken as the mark of a glyph that found no place; the texels in that
  // corner hold the fixed pattern checked below. The comparison adds 1 for each such glyph.
  for (const GlyphQuad& quad : frame.mGlyphs) left += quad.mPackPosition[0] == 0 && quad.mPackPosition[1] == 0;
  // Some glyphs must be left out and some placed, or the test would not exercise a partly filled
  // pack.
  ASSERT_GT(left, 0u);
  ASSERT_LT(left, frame.mGlyphs.size());
  EXPECT_EQ(mLog.count(std::to_string(left) +
                       " glyphs of 'big' were not added to the pack due to error, annotation will not be "
                       "correctly displayed"),
            1);
  const qzImage& image = *pack.mImage;
  const int width = image.GetBound(0);
  ASSERT_LE(image.GetBound(1), 2048);
  const unsigned char* t = image.GetData();
  // The corner holds a 2 x 2 pattern of 64 and 192. The image has one byte per texel, so t[width]
  // starts the second row.
  EXPECT_EQ(t[0], 64);
  EXPECT_EQ(t[1], 192);
  EXPECT_EQ(t[width], 192);
  EXPECT_EQ(t[width + 1], 64);
}

TEST_F(qzGLTextLayout, HugeTextIsCappedAndBadUtf8Repaired) {
  qzPointer<qzAnnotationText> huge = MakeText(std::vector<std::string>{"I"});
  huge->mDefaultTextProperties.setFontHeightEm(655.35f);
  // The literal is split after \xFF because B is a hex digit and would be read as part of the
  // escape. The bytes are one that is never valid, a three-byte sequence cut short, and an
  // overlong form.
  qzPointer<qzAnnotationText> broken = MakeText(std::vector<std::string>{"A\xFF" "B\xE2\x82", "\xC0\xAF"});
  const AnnotationPack pack = build({huge, broken}, "odd");
  ASSERT_EQ(pack.mFrames.size(), 2u);
  ASSERT_EQ(pack.mFrames[0].mGlyphs.size(), 1u);
  EXPECT_LE(pack.mFrames[0].mGlyphs[0].mSize[1], 1022);
  // A capital is lower than its em, so its height stays under 1022; the lower bound shows that it
  // was still drawn near the cap.
  EXPECT_GT(pack.mFrames[0].mGlyphs[0].mSize[1], 700);
  // 655.35 em is stored as 65534 hundredths: 10485 px.
  EXPECT_TRUE(mLog.has(WARNING, "", "Text of annotation view 'odd' asks for glyphs of 10485 px"));
  EXPECT_TRUE(mLog.has(WARNING, "", "drawn at 1022 px"));
  // Every invalid sequence became one U+FFFD (A, FFFD, B, FFFD; FFFD), with
  // one WARNING for the view.
  const FrameRecord& repaired = pack.mFrames[1];
  // Four glyphs from the first line and one from the second: the two bytes of \xC0\xAF count as a
  // single sequence.
  EXPECT_EQ(repaired.mGlyphs.size(), 5u);
  int warnings = 0;
  for (const auto& line : mLog.lines()) warnings += line.message.find("Invalid UTF-8") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(mLog.has(WARNING, "", "Invalid UTF-8 in a text of annotation view 'odd'"));
}

TEST_F(qzGLTextLayout, TrimsTheFontCacheAfterTheBuild) {
  build({MakeText(std::vector<std::string>{"abc"})});
  // The three glyphs just used survive the trim, while the current font is left without a size.
  EXPECT_EQ(mContext.mFontCache.getGlyphCount(), 3u);
  EXPECT_EQ(mContext.mFontCache.getFont().getPixelSize(), 0);
}

// A fixed text, its records and its pack image against the reviewed files
// in tests/data (QZ_GLTEXT_WRITE_GOLDEN=1 writes them anew for review).
TEST_F(qzGLTextLayout, GoldenPackAndFrames) {
  using T = qzAnnotationText;
  qzPointer<qzAnnotationInterface> root = MakeText(std::vector<std::vector<Segment>>{
      {Segment("Gap 12", T::SEGMENT_STANDARD), Segment("+0.1", T::SEGMENT_SUPERSCRIPT),
       Segment("-0.2", T::SEGMENT_SUBSCRIPT)},
      {},
      {Segment("AVAWAY Tolerance", T::SEGMENT_STANDARD)}});
  qzPointer<qzAnnotationText> child = MakeText(std::vector<std::string>{"Note"});
  // These properties replace the child's defaults as a whole, so the font name has to be given
  // again.
  qzAnnotationText::TextProperties bold("DejaVu Sans", 0.8f);
  bold.setProperty(T::PROPERTY_BOLD, true);
  child->mDefaultTextProperties = bold;
  // Anchor 11 puts the child beside the parent, centred in height.
  Attach(root, child, 11);
  const AnnotationPack pack = build({root});

  // Every frame and quad is written in pack order, so a change of order shows up as well as a
  // change of position.
  std::ostringstream records;
  for (const FrameRecord& frame : pack.mFrames) {
    records << "frame " << frame.mSize[0] << "x" << frame.mSize[1] << " offset " << frame.mOffset[0] << ","
            << frame.mOffset[1] << " raster " << frame.mRasterIndex << "\n";
    for (const GlyphQuad& q : frame.mGlyphs)
      records << " glyph pack " << q.mPackPosition[0] << "," << q.mPackPosition[1] << " size " << q.mSize[0] << "x"
              << q.mSize[1] << " origin " << q.mOrigin64thPx[0] << "," << q.mOrigin64thPx[1] << "\n";
  }
  const qzImage& image = *pack.mImage;
  const int width = image.GetBound(0), height = image.GetBound(1);
  // PGM rows run top down; the pack is stored bottom row first.
  std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  // For a height of 64 the first row written is 63 and the last is 0.
  for (int y = height - 1; y >= 0; --y)
    pgm.append(reinterpret_cast<const char*>(image.GetData()) + std::size_t(y) * width, std::size_t(width));

  const std::string folder = QZ_GLTEXT_TEST_DATA;
  // The files are written before they are read back, so a run with the variable set compares the
  // output with itself and says nothing about its correctness.
  if (std::getenv("QZ_GLTEXT_WRITE_GOLDEN")) {
    std::ofstream(folder + "/golden_frames.txt", std::ios::binary) << records.str();
    std::ofstream(folder + "/golden_pack.pgm", std::ios::binary) << pgm;
  }
  // Binary mode on both sides keeps line ends and image bytes unchanged, which the exact
  // comparison relies on.
  std::ifstream framesFile(folder + "/golden_frames.txt", std::ios::binary);
  std::ifstream packFile(folder + "/golden_pack.pgm", std::ios::binary);
  ASSERT_TRUE(framesFile && packFile);
  EXPECT_EQ(records.str(), std::string(std::istreambuf_iterator<char>(framesFile), {}));
  EXPECT_EQ(pgm, std::string(std::istreambuf_iterator<char>(packFile), {}));
}

} // namespace
