/*
 * Draws small sets of lines and points through the real rasteriser and compares the resulting
 * pixels with positions worked out by hand. A canvas owns the scene, the rasteriser and the vertex
 * and index buffers; a test asks it for a line set, adjusts width, dash, mode or colour, draws,
 * and reads back which pixels hold the ink colour. Drawing adds to what the buffer already holds,
 * so a test that draws repeatedly on one canvas clears it between images. The cases cover
 * coverage, translucency, dashes, depth, clipping at the eye, precision and independence of the
 * thread count.
 */
#include <qzSoftwareRenderer/srLineRasterizer.h>

#include "RasterTestSupport.h"
#include "ShadingTestSupport.h"
#include "raster/srLineRasterizerPrivate.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

using namespace srtest;
using tSet = sr::srLineRasterizer::tGenericLineSet;

namespace {

// The alpha byte is 255, because written pixels are made opaque. A translucent set that keeps
// these low 24 bits therefore still counts as inked.
constexpr std::uint32_t sInk = 0xFF00FF00u;

/// A W x H buffer seen by an orthographic camera that maps world (x, y) to
/// the screen position (x, y): pixel (X, Y) samples world (X, Y).
struct LineCanvas {
  explicit LineCanvas(std::uint32_t width = 64, std::uint32_t height = 48, std::uint32_t tile = 16)
      : scene(width, height, tile) {
    screenAligned();
    clear();
  }
  // A 64 x 48 canvas puts the eye at (32.5, 24.5, 10) with 24 as the vertical extent. The
  // constructor calls this once; tests that need perspective replace the camera afterwards, and
  // draw picks it up from the scene.
  void screenAligned() {
    const float w = float(scene.buffer.getScreenWidth()), h = float(scene.buffer.getScreenHeight());
    scene.lookDownZ(tVec(w / 2 + 0.5f, h / 2 + 0.5f, 10), false, h / 2);
  }
  // The background goes into every word of the storage, not just the visible pixels, so whole
  // buffers can be compared after separate draws.
  void clear() {
    scene.clear();
    auto* words = reinterpret_cast<std::uint32_t*>(scene.buffer.editColorBuffer().editData());
    for (std::size_t i = 0; i < scene.noWords(); ++i) words[i] = sBackground;
  }
  /// Keeps the buffers alive with the set.
  tSet set(const std::vector<tVec>& points, const std::vector<int>& indices, bool strip = false, bool pointSet = false,
           bool wide = true) {
    // The set holds only raw pointers. The canvas keeps a counted reference to each buffer, so a
    // set may be drawn again for as long as its canvas lives, even after further calls to this
    // method.
    vertices.push_back(qztest::vertexBuffer(points));
    tSet s;
    s.vertexBuffer = vertices.back().get();
    // A point set is recognised by its missing index buffer, so the indices passed for one are
    // ignored.
    if (!pointSet) {
      indexBuffers.push_back(qztest::indexBuffer(indices, wide));
      s.indexBuffer = indexBuffers.back().get();
    }
    s.isStrip = strip;
    s.color = sInk;
    // Mode 2 ignores stored depth, which keeps the tests that are not about depth independent of
    // it.
    s.mode = 2;
    return s;
  }
  // All state is passed again on each call, so camera, thread count and frame may differ between
  // draws on one canvas. The frame index selects the screen-door pattern; opaque sets look the
  // same in every frame.
  void draw(const std::vector<tSet>& sets, std::uint32_t frame = 0, std::uint32_t threads = 3) {
    rasterizer.setCurrentLines(sets);
    rasterizer.setNoThreads(threads);
    rasterizer.setCamera(scene.camera.get());
    rasterizer.setSubPixelOffset({0.5f, 0.5f});
    rasterizer.setFrameIndex(frame);
    rasterizer.setDrawBuffer(&scene.buffer);
    rasterizer.renderLines();
  }
  bool inked(std::uint32_t x, std::uint32_t y) const { return scene.color(x, y) == sInk; }
  std::set<std::pair<std::uint32_t, std::uint32_t>> inkedPixels() const {
    std::set<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::uint32_t y = 0; y < scene.buffer.getScreenHeight(); ++y)
      for (std::uint32_t x = 0; x < scene.buffer.getScreenWidth(); ++x)
        if (inked(x, y)) out.insert({x, y});
    return out;
  }
  // Stored values are inverse depths: larger means nearer, and 0 is infinitely far away.
  void fillDepth(float value) {
    for (std::size_t i = 0; i < scene.noWords(); ++i) scene.buffer.editDepthChannel()[i] = value;
  }

  // Declared first, so it is constructed before the scene and the rasteriser and destroyed after
  // them.
  ExactMode exact;
  ShadedScene scene;
  sr::srLineRasterizer rasterizer;
  std::vector<qz::qzPointer<qz::qzVertexBuffer>> vertices;
  std::vector<qz::qzPointer<qz::qzIndexBuffer>> indexBuffers;
};

using tPixels = std::set<std::pair<std::uint32_t, std::uint32_t>>;

// Both ends are inclusive, and the two x bounds come before the two y bounds: box(8, 12, 8, 12) is
// 25 pixels.
tPixels box(std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
  tPixels out;
  for (std::uint32_t y = y0; y <= y1; ++y)
    for (std::uint32_t x = x0; x <= x1; ++x) out.insert({x, y});
  return out;
}

} // namespace

// Complete pixel sets are compared, so a stray pixel fails a case just as a missing one does.
TEST(LineRasterizer, CoverageOfPointsLinesStripsAndPairs) {
  struct Case {
    const char* name;
    std::vector<tVec> points;
    std::vector<int> indices;
    bool strip, pointSet, wide;
    float width;
    tPixels expected;
  };
  // The two arms share the corner (20, 5), which the set keeps once: 16 + 16 - 1 = 31 pixels.
  tPixels strip = box(5, 20, 5, 5);
  for (const auto& p : box(20, 20, 5, 20)) strip.insert(p);
  const Case cases[] = {
      // A square of side 4.5 around (10, 10): x and y from 7.75 to 12.25.
      {"points", {{10, 10, 0}}, {}, false, true, true, 4.5f, box(8, 12, 8, 12)},
      // x from 10.3 to 20.3 inclusive, |y - 4| <= 0.5, across a tile border.
      {"width 1", {{10.3f, 4, 0}, {20.3f, 4, 0}}, {0, 1}, false, false, true, 1.0f, box(11, 20, 4, 4)},
      {"strip of 3 gives 2 lines", {{4.75f, 5, 0}, {20.25f, 5, 0}, {20.25f, 20.25f, 0}}, {0, 1, 2}, true, false, true, 1.0f, strip},
      {"odd pairs drop the last index", {{4.75f, 5, 0}, {20.25f, 5, 0}, {20.25f, 20.25f, 0}}, {0, 1, 2}, false, false, true, 1.0f,
       box(5, 20, 5, 5)},
      {"16-bit indices", {{4.75f, 5, 0}, {20.25f, 5, 0}, {20.25f, 20.25f, 0}}, {0, 1, 2}, true, false, false, 1.0f, strip},
      // Endpoints come from files: the line naming vertex 7 of 3 is dropped.
      {"index beyond the vertices", {{4.75f, 5, 0}, {20.25f, 5, 0}, {20.25f, 20.25f, 0}}, {0, 1, 2, 7, 7, 1}, false, false, true, 1.0f,
       box(5, 20, 5, 5)},
  };
  for (const Case& c : cases) {
    LineCanvas canvas;
    tSet s = canvas.set(c.points, c.indices, c.strip, c.pointSet, c.wide);
    s.width = c.width;
    canvas.draw({s});
    EXPECT_EQ(canvas.inkedPixels(), c.expected) << c.name;
  }
  // n points give n squares; sets of several sizes in one frame.
  LineCanvas canvas;
  // The sets differ in both vertex count and width, so mixing up either between sets would show.
  // Width 3.5 around (29, 20) spans x from 27.25 to 30.75, which gives pixels 28 to 30.
  tSet four = canvas.set({{10, 10, 0}, {40, 30, 0}}, {}, false, true), three = canvas.set({{29, 20, 0}}, {}, false, true);
  four.width = 4.5f;
  three.width = 3.5f;
  canvas.draw({four, three});
  tPixels expected = box(8, 12, 8, 12);
  for (const auto& p : box(38, 42, 28, 32)) expected.insert(p);
  for (const auto& p : box(28, 30, 19, 21)) expected.insert(p);
  EXPECT_EQ(canvas.inkedPixels(), expected);
}

TEST(LineRasterizer, ScreenDoorWritesHalfOfEveryBlockAndEachPixelHalfTheFrames) {
  struct Case {
    std::uint32_t alphaByte;
    int perBlock; // of 16 pixels per frame
  } cases[] = {{128, 8}, {255, 16}, {0, 0}};
  for (const Case& c : cases) {
    LineCanvas canvas(32, 32, 16);
    tSet s = canvas.set({{0, 16, 0}, {31, 16, 0}}, {0, 1});
    // Around y = 16 this spans -4 to 36, so every pixel is covered and only the alpha pattern can
    // leave one out.
    s.width = 40.0f; // the whole screen
    s.color = (c.alphaByte << 24) | (sInk & 0xFFFFFF);
    std::vector<int> counts(32 * 32, 0);
    // Sixteen consecutive frames must give each pixel its full share, here 8 writes for alpha 128.
    // Starting at 5 shows that the window need not begin at a multiple of 16.
    for (std::uint32_t frame = 5; frame < 5 + 16; ++frame) {
      canvas.clear();
      canvas.draw({s}, frame);
      for (std::uint32_t by = 0; by < 32; by += 4)
        for (std::uint32_t bx = 0; bx < 32; bx += 4) {
          int written = 0;
          for (std::uint32_t y = by; y < by + 4; ++y)
            for (std::uint32_t x = bx; x < bx + 4; ++x) written += canvas.inked(x, y);
          ASSERT_EQ(written, c.perBlock) << c.alphaByte << " frame " << frame;
        }
      for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) counts[y * 32 + x] += canvas.inked(x, y);
    }
    for (int n : counts) ASSERT_EQ(n, c.perBlock) << c.alphaByte;
  }
}

TEST(LineRasterizer, DashesAreSixOnSixOffAndStayWhileTheEndpointsSlide) {
  auto row = [](float x0, float x1) {
    LineCanvas canvas;
    tSet s = canvas.set({{x0, 24, 0}, {x1, 24, 0}}, {0, 1});
    s.dashLength = 6.0f;
    canvas.draw({s});
    std::vector<bool> out;
    for (std::uint32_t x = 0; x < 64; ++x) out.push_back(canvas.inked(x, 24));
    // The equal counts prove that no ink landed outside row 24.
    EXPECT_TRUE(canvas.inkedPixels().size() == std::size_t(std::count(out.begin(), out.end(), true)));
    return out;
  };
  const std::vector<bool> a = row(2, 61), b = row(7.5f, 55);
  // Runs strictly inside the line alternate 6 drawn, 6 skipped.
  std::vector<std::pair<bool, int>> runs;
  // The outer runs are cut off by the range, so the length check below skips them. With gaps
  // starting at 8, 20, 32 and so on, the first run is 3 to 7 and the last 56 to 60, five pixels
  // each.
  for (std::uint32_t x = 3; x < 61; ++x) {
    if (runs.empty() || runs.back().first != a[x])
      runs.push_back({a[x], 1});
    else
      ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 6u);
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i].second, 6) << i;
  // These are the pixels both lines cover. Dashes counted from an endpoint would be shifted
  // between the two rows, since one starts at 2 and the other at 7.5.
  for (std::uint32_t x = 8; x <= 55; ++x) EXPECT_EQ(a[x], b[x]) << x;
  // A gap begins at the foot of the screen centre (32, 24), towards +x.
  EXPECT_FALSE(a[32]);
  EXPECT_TRUE(a[31]);
}

TEST(LineRasterizer, DepthRules) {
  // A line parallel to the screen has one depth everywhere.
  LineCanvas canvas;
  tSet s = canvas.set({{3.75f, 10, 0}, {60.25f, 10, 0}}, {0, 1});
  canvas.draw({s});
  // The first draw serves only to obtain the exact depth the rasteriser computes, so that the
  // cases can test equality and the very next float below it.
  const float lineDepth = sr::srLineRasterizerTestAccess::inverseDepth(canvas.rasterizer, 0);
  ASSERT_GT(lineDepth, 0.0f);
  struct Case {
    const char* name;
    std::int32_t mode;
    float dash;
    float stored;
    bool drawn, dashed;
  } cases[] = {
      {"equal depth is hidden", 1, 0, lineDepth, false, false},
      {"nearer is visible", 1, 0, std::nextafter(lineDepth, 0.0f), true, false},
      {"mode 0 without dashes is mode 1", 0, 0, lineDepth, false, false},
      {"mode 0 dashes the hidden part", 0, 6, lineDepth, true, true},
      {"mode 0 draws the visible part solid", 0, 6, 0.0f, true, false},
      {"always visible", 2, 0, 1e30f, true, false},
      {"depth-tested dashes hide", 1, 6, lineDepth, false, false},
  };
  for (const Case& c : cases) {
    canvas.clear();
    canvas.fillDepth(c.stored);
    s.mode = c.mode;
    s.dashLength = c.dash;
    canvas.draw({s});
    int inked = 0;
    // The line covers x from 4 to 60, 57 pixels. Dashed 6 on and 6 off it keeps 28 of them, far
    // from both 0 and 57, so the loose bounds still tell dashed from solid.
    for (std::uint32_t x = 4; x <= 60; ++x) inked += canvas.inked(x, 10);
    if (!c.drawn)
      EXPECT_EQ(inked, 0) << c.name;
    else if (c.dashed)
      EXPECT_TRUE(inked > 20 && inked < 37) << c.name << " " << inked;
    else
      EXPECT_EQ(inked, 57) << c.name;
  }
}

TEST(LineRasterizer, PerspectiveLinesCrossingBehindTheCameraRunToTheBorder) {
  LineCanvas canvas(64, 48, 16);
  canvas.scene.lookDownZ(tVec(0, 0, 4), true);
  // From a point in front to one behind the eye (z > 4): the visible part
  // runs from A off towards +x, away from B's projection.
  const tVec a(0.3f, 0, 0);
  // The pixel holding A and the one before it are left unchecked, because rounding at the line's
  // end may go either way there.
  const auto [ax, ay] = canvas.scene.pixelOf(a);
  tSet s = canvas.set({a, {0.3f, 0, 8}}, {0, 1});
  s.width = 1.0f;
  canvas.draw({s});
  for (std::uint32_t x = ax + 1; x < 64; ++x) EXPECT_TRUE(canvas.inked(x, ay)) << x;
  for (std::uint32_t x = 0; x + 1 < ax; ++x) EXPECT_FALSE(canvas.inked(x, ay)) << x;
  // Both ends behind: nothing.
  canvas.clear();
  // Both z values lie beyond the eye at 4. Projected without clipping, these points would still
  // land somewhere on the screen plane.
  tSet behind = canvas.set({{0.3f, 0, 6}, {-0.3f, 0.2f, 9}}, {0, 1});
  canvas.draw({behind});
  EXPECT_TRUE(canvas.inkedPixels().empty());
}

TEST(LineRasterizer, PositionsStayExactFarFromTheOrigin) {
  // Near x = 1900 the bare reciprocal estimate moves a vertex by up to
  // 0.7 px, so lines drawn over edges part from them; refined by a Newton
  // step, as the triangles' vertex setup is, the error is a tiny fraction
  // of a pixel. Vertical lines of width 1 at many sub-pixel positions.
  LineCanvas canvas(1984, 16, 64);
  canvas.scene.lookDownZ(tVec(0, 0, 4), true, 40.0f);
  int checked = 0;
  for (float worldX = 205.0f; worldX < 236.0f; worldX += 0.29f) {
    const tVec a(worldX, -1.0f, -1.3f), b(worldX, 1.0f, -1.3f);
    const float sx = canvas.scene.project(a).first;
    // The upper limit keeps the window read below inside the buffer: 1978 + 3 = 1981, less than
    // 1984.
    if (sx < 1800.0f || sx > 1978.0f) continue;
    canvas.clear();
    tSet s = canvas.set({a, b}, {0, 1});
    // Exact mode is off only around the draw, so the fast arithmetic is what gets measured; the
    // reference position was projected before the switch.
    sr::srFastMath::setExactMode(false);
    canvas.draw({s});
    sr::srFastMath::setExactMode(true);
    for (std::uint32_t x = std::uint32_t(sx) - 3; x < std::uint32_t(sx) + 4; ++x) {
      // A line of width 1 covers pixels within 0.5 of its centre, and the band from 0.47 to 0.53
      // is left undecided. For sx = 1900.2, pixel 1900 must be inked while 1899 and 1901 must not.
      const float distance = std::fabs(float(x) - sx);
      if (distance < 0.47f) {
        EXPECT_TRUE(canvas.inked(x, 8)) << x << " " << sx;
      }
      if (distance > 0.53f) {
        EXPECT_FALSE(canvas.inked(x, 8)) << x << " " << sx;
      }
    }
    ++checked;
  }
  // Guards against a camera change that makes the range filter skip nearly every position and lets
  // the test pass without checking anything.
  EXPECT_GT(checked, 50);
}

// The lines cross each other and many tiles, so the result depends on drawing order wherever the
// two colours overlap. The frame stays at 7 because the translucent set's pattern changes with it.
TEST(LineRasterizer, TheImageIsTheSameForEveryThreadCount) {
  LineCanvas canvas(200, 120, 16);
  std::vector<tSet> sets;
  std::vector<tVec> points;
  std::vector<int> indices;
  for (int i = 0; i < 60; ++i) {
    points.push_back(tVec(float((i * 37) % 200), float((i * 53) % 120), 0));
    indices.push_back(i);
  }
  tSet strip = canvas.set(points, indices, true);
  strip.width = 2.5f;
  strip.dashLength = 4.0f;
  tSet translucent = canvas.set(points, indices, false);
  translucent.width = 6.0f;
  translucent.color = 0x80FF00FFu;
  sets = {strip, translucent};
  std::vector<std::uint32_t> first;
  for (std::uint32_t threads : {1u, 4u, 13u}) {
    canvas.clear();
    canvas.draw(sets, 7, threads);
    const auto* words = reinterpret_cast<const std::uint32_t*>(canvas.scene.buffer.getColorBuffer().getData());
    std::vector<std::uint32_t> image(words, words + canvas.scene.noWords());
    if (first.empty())
      first = image;
    else
      EXPECT_EQ(image, first) << threads;
  }
  // Equal images would prove nothing if they were empty. Only the strip has the ink colour, so
  // this counts what remains visible of it.
  EXPECT_GT(std::count(first.begin(), first.end(), sInk), 500);
}
