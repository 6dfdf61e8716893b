/*
 * Draws small scenes in software, runs the contouring stage over the result and checks which
 * pixels became opaque black lines. Contoured holds the steps, and their order matters: geometry
 * is added to its scene, view sets the camera and draws, then contour reads the drawn buffers and
 * paints into the colour buffer. Expected outlines are worked out afresh from the identifier
 * channel, so no stored image is needed. The last test drives the same stage through its render
 * pass, with a buffer borrowed from a test scene.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassGeometryContouring.h>
#include <qzSoftwareRenderer/srGeometryContouring.h>

#include "RasterTestSupport.h"
#include "ShadingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace srtest;

namespace {

// A pixel counts as a line when its whole colour word equals this opaque black, so the tests rely
// on shaded surfaces not coming out pure black.
constexpr std::uint32_t sFeature = 0xFF000000u;

/// A roof: two faces meeting at 90 degrees along the y axis (ridge at x = 0,
/// z = 0.5), each with its own flat normals.
qz::qzGeometry* roof() {
  // Both ridge points appear twice, as vertices 1 and 2 for the left face and 4 and 7 for the
  // right one. With shared vertices the two faces could not keep different normals along the
  // ridge.
  std::vector<tVec> positions = {{-0.5f, -1, 0}, {0, -1, 0.5f}, {0, 1, 0.5f}, {-0.5f, 1, 0},
                                 {0, -1, 0.5f},  {0.5f, -1, 0}, {0.5f, 1, 0}, {0, 1, 0.5f}};
  auto* vertices = qztest::vertexBuffer(positions, {.normals = true});
  // The square root of 0.5 makes both normals unit length. Their dot product is -0.5 + 0.5 = 0,
  // which is the 90 degree bend, well over the 30 degrees that contour sets.
  const float s = std::sqrt(0.5f);
  for (int i = 0; i < 4; ++i) vertices->Normal3(i) = tVec(-s, 0, s);
  for (int i = 4; i < 8; ++i) vertices->Normal3(i) = tVec(s, 0, s);
  return new qz::qzGeometry(vertices, qztest::indexBuffer({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

// The member order counts: exact is constructed before scene and destroyed after it, so it is in
// place for everything the scene does.
struct Contoured {
  Contoured(std::uint32_t width, std::uint32_t height, std::uint32_t tile) : scene(width, height, tile) {}
  // Call this after adding geometry and before contour, because the stage works on what this draw
  // leaves in the buffer.
  void view(bool perspective) {
    if (perspective)
      scene.lookDownZ(tVec(0, 0, 4), true);
    else
      scene.lookDownZ(tVec(0, 0, 4), false, 1.6f);
    scene.update();
    scene.draw();
  }
  // All settings are made anew on each call, so a test that has taken away the camera or the
  // buffer gets both back by calling this again.
  void contour(sr::srGeometryContouring::tContouringMode mode, std::uint32_t threads = 3) {
    contouring.setContouringMode(mode);
    contouring.setCamera(scene.camera.get());
    contouring.setDrawBuffer(&scene.buffer);
    contouring.setNoThreads(threads);
    contouring.setCreaseAngleThresholdInDegrees(30.0f);
    contouring.computeContouring();
  }
  bool painted(std::uint32_t x, std::uint32_t y) const { return scene.color(x, y) == sFeature; }
  // The grid consists of whole tiles and can reach past the requested size: a width of 60 needs
  // eight tiles of 8 pixels, which gives 64.
  std::uint32_t gridWidth() const { return scene.buffer.getNoTilesX() * scene.buffer.getTilePixelSize(); }
  std::uint32_t gridHeight() const { return scene.buffer.getNoTilesY() * scene.buffer.getTilePixelSize(); }
  /// The identifier rule: a pixel is painted when a 4-neighbour inside the
  /// tile grid has a larger identifier.
  bool outlined(std::uint32_t x, std::uint32_t y) const {
    // Identifiers are compared as signed numbers. A background pixel with 0 beside an object with
    // 1 is outlined, while the object's own pixel is not, so lines lie just outside an object.
    const auto id = std::int32_t(scene.id(x, y));
    const int offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& o : offsets) {
      // Signed 64-bit coordinates let x = 0 step to -1 and fail the range check instead of
      // wrapping to a huge unsigned value.
      const std::int64_t nx = std::int64_t(x) + o[0], ny = std::int64_t(y) + o[1];
      if (nx < 0 || ny < 0 || nx >= gridWidth() || ny >= gridHeight()) continue;
      if (std::int32_t(scene.id(std::uint32_t(nx), std::uint32_t(ny))) > id) return true;
    }
    return false;
  }

  ExactMode exact;
  ShadedScene scene;
  sr::srGeometryContouring contouring;
};

} // namespace

TEST(Contouring, OutlinesFollowTheIdentifierRuleAcrossTilesInBothModes) {
  // One square crossing tile borders and the left edge of the grid, and two
  // touching squares of different objects.
  struct Case {
    std::uint32_t tile;
    bool perspective;
    sr::srGeometryContouring::tContouringMode mode;
  } cases[] = {{4, true, sr::srGeometryContouring::IDENTIFIERS_ONLY},
               {8, false, sr::srGeometryContouring::FULL},
               {32, true, sr::srGeometryContouring::FULL},
               {128, false, sr::srGeometryContouring::IDENTIFIERS_ONLY}};
  for (const Case& c : cases) {
    // 60 by 52 divides evenly by 4 but not by 8, 32 or 128, so in those three cases the loops also
    // cover grid pixels beyond the requested size.
    Contoured t(60, 52, c.tile);
    t.scene.add(facingSquare(0.5f), tVec(-0.9f, 0.3f, 0));
    t.scene.add(facingSquare(0.4f), tVec(0.4f, -0.4f, 0));
    t.scene.add(facingSquare(0.4f), tVec(1.2f, -0.4f, 0));
    t.view(c.perspective);
    t.contour(c.mode);
    int lines = 0, between = 0;
    for (std::uint32_t y = 0; y < t.gridHeight(); ++y)
      for (std::uint32_t x = 0; x < t.gridWidth(); ++x) {
        // Equality checks both directions, missing lines and surplus ones. In the full mode it
        // also demands that these flat squares get no crease or depth lines.
        ASSERT_EQ(t.painted(x, y), t.outlined(x, y)) << c.tile << " " << x << "," << y;
        lines += t.painted(x, y);
        // A painted pixel with a nonzero identifier lies on an object and borders a larger
        // identifier, so background pixels around the squares are left out.
        between += t.painted(x, y) && t.scene.id(x, y) != 0;
      }
    // An empty picture would pass the comparison above, with nothing painted and nothing outlined;
    // the minimum counts rule that out.
    EXPECT_GT(lines, 60) << c.tile;
    // The two touching squares share a boundary drawn on the smaller identifier.
    EXPECT_GT(between, 8) << c.tile;
  }
}

TEST(Contouring, CreasesOnlyInTheFullModeAndNoneOnAFlatTessellatedSurface) {
  for (auto mode : {sr::srGeometryContouring::IDENTIFIERS_ONLY, sr::srGeometryContouring::FULL}) {
    Contoured t(64, 64, 16);
    t.scene.add(roof(), tVec(-0.6f, 0, 0));
    t.scene.add(tessellatedSquare(0.5f, 8), tVec(0.7f, 0, 0));
    t.view(true);
    t.contour(mode);
    // The test does not choose the identifiers, so it reads them back from the middle row at a
    // point inside each object.
    const std::uint32_t roofId = t.scene.id(t.scene.pixelOf(tVec(-0.8f, 0, 0)).first, 32);
    const std::uint32_t flatId = t.scene.id(t.scene.pixelOf(tVec(0.7f, 0, 0)).first, 32);
    ASSERT_NE(roofId, 0u);
    ASSERT_NE(flatId, 0u);
    int ridge = 0, flatInside = 0;
    const auto ridgeX = t.scene.pixelOf(tVec(-0.6f, 0, 0.5f)).first;
    for (std::uint32_t y = 0; y < 64; ++y)
      for (std::uint32_t x = 0; x < 64; ++x) {
        // Lines that identifiers account for are skipped. What is left can come only from a bend
        // or a depth step.
        if (!t.painted(x, y) || t.outlined(x, y)) continue;
        // One column either side of the projected ridge is accepted. Adding 1 to x rather than
        // subtracting it from ridgeX keeps the comparison clear of values below zero.
        if (t.scene.id(x, y) == roofId && (x + 1 >= ridgeX && x <= ridgeX + 1)) ++ridge;
        if (t.scene.id(x, y) == flatId) ++flatInside;
        if (mode == sr::srGeometryContouring::IDENTIFIERS_ONLY) ADD_FAILURE() << "a line inside an object at " << x << "," << y;
      }
    EXPECT_EQ(flatInside, 0);
    if (mode == sr::srGeometryContouring::FULL) {
      EXPECT_GE(ridge, 20); // the ridge spans about 28 rows
    }
  }
}

TEST(Contouring, DepthStepInsideOneObject) {
  // One object of two parallel squares at different heights: where the upper
  // one ends over the lower one, the farther pixel takes the line.
  Contoured t(64, 64, 32);
  std::vector<tVec> positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                                 {-1, -0.5f, 1}, {0, -0.5f, 1}, {0, 0.5f, 1}, {-1, 0.5f, 1}};
  auto* vertices = qztest::vertexBuffer(positions, {.normals = true});
  // Equal normals on both squares leave no bend between them, so a line at the step has to come
  // from the gap in depth.
  for (int i = 0; i < 8; ++i) vertices->Normal3(i) = tVec(0, 0, 1);
  t.scene.add(new qz::qzGeometry(vertices, qztest::indexBuffer({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7})));
  t.view(true);
  t.contour(sr::srGeometryContouring::FULL);
  const auto [ex, ey] = t.scene.pixelOf(tVec(0, 0, 1));
  int steps = 0;
  // Depth is stored as the reciprocal of distance, so smaller means farther: the upper square at
  // distance 3 holds about 0.33, the lower one at 4 holds 0.25. Column ex - 2 lies on the upper
  // square, and three columns from the edge on allow for rounding.
  for (std::uint32_t x = ex; x < ex + 3; ++x) steps += t.painted(x, ey) && t.scene.depth(x, ey) < t.scene.depth(ex - 2, ey);
  EXPECT_GE(steps, 1);
}

TEST(Contouring, NothingWithoutCameraBufferOrWorkersOrForOtherModes) {
  Contoured t(32, 32, 16);
  t.scene.add(facingSquare(0.5f));
  t.view(true);
  const std::vector<std::uint32_t> before(reinterpret_cast<const std::uint32_t*>(t.scene.buffer.getColorBuffer().getData()),
                                          reinterpret_cast<const std::uint32_t*>(t.scene.buffer.getColorBuffer().getData()) + t.scene.noWords());
  auto unchanged = [&] {
    return std::equal(before.begin(), before.end(), reinterpret_cast<const std::uint32_t*>(t.scene.buffer.getColorBuffer().getData()));
  };
  t.contour(sr::srGeometryContouring::tContouringMode(5));
  EXPECT_TRUE(unchanged());
  t.contour(sr::srGeometryContouring::FULL, 0);
  EXPECT_TRUE(unchanged());
  // The stage is run directly from here on, since contour would put back the camera and buffer
  // being removed.
  t.contouring.setNoThreads(2);
  t.contouring.setCamera(nullptr);
  t.contouring.computeContouring();
  EXPECT_TRUE(unchanged());
  t.contouring.setCamera(t.scene.camera.get());
  t.contouring.setDrawBuffer(nullptr);
  t.contouring.computeContouring();
  EXPECT_TRUE(unchanged());
  // This is the counter-check: with everything in place the same scene does get lines, so the
  // unchanged buffers above were not due to a scene without edges.
  t.contour(sr::srGeometryContouring::FULL, 2);
  EXPECT_FALSE(unchanged());
}

TEST(Contouring, NormalCodesBeyondTheDiscDrawNoStrayLines) {
  // (0.5, 0.5, 0.8) encodes to a^2 + b^2 = 1.25 in both normal channels.
  Contoured t(64, 64, 32);
  t.scene.add(tessellatedSquare(3.0f, 12));
  t.view(true);
  // a is 0.5 / sqrt(0.4), about 0.7906. It gives 3665 in the 12-bit code and 58671 in the 16-bit
  // one, so both fit their fields without spilling into the neighbouring one.
  const float a = 0.5f / std::sqrt(2.0f - 2.0f * 0.8f);
  const auto shading = std::uint32_t(std::lround(2047.0f * a + 2047.0f));
  const auto face = std::uint32_t(32767.0f * a + 32767.0f);
  // Every word gets the same code after the draw, so no two neighbours differ in direction. The
  // square must also fill the view, because a visible border would bring an outline.
  for (std::size_t i = 0; i < t.scene.noWords(); ++i) {
    t.scene.buffer.editNormalChannel()[i] = shading | shading << 12;
    t.scene.buffer.editFaceNormalChannel()[i] = face | face << 16;
  }
  t.contour(sr::srGeometryContouring::FULL);
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) ASSERT_FALSE(t.painted(x, y)) << x << "," << y;
}

TEST(ContouringPass, ModesReachTheStageAndModeTwoSkipsIt) {
  ExactMode exact;
  ShadedScene scene(32, 32, 16);
  scene.add(facingSquare(0.5f));
  scene.lookDownZ(tVec(0, 0, 4), true);
  scene.update();
  qz::qzSoftwareRendererEngine engine;
  qz::qzSoftwareRenderingContext& context = *engine.editSoftwareContext();
  // The engine's own buffer is kept aside and put back at the end, because the borrowed one
  // belongs to scene.
  sr::srDrawBuffer* own = context.drawBuffer;
  context.drawBuffer = &scene.buffer;
  context.camera = scene.camera.get();
  context.noThreads = 2;
  qz::qzPointer<qz::qzSoftwareRendererPassGeometryContouring> pass =
      new qz::qzSoftwareRendererPassGeometryContouring("standard");
  pass->setCurrentContext(&context);
  EXPECT_EQ(pass->getContouringMode(), qz::qzSoftwareRendererPassGeometryContouring::CONTOURS_FULL);
  // Each count starts with a fresh draw, which removes the lines of the run before.
  auto lines = [&] {
    scene.draw();
    pass->run();
    int n = 0;
    for (std::uint32_t y = 0; y < 32; ++y)
      for (std::uint32_t x = 0; x < 32; ++x) n += scene.color(x, y) == sFeature;
    return n;
  };
  pass->setContouringMode(qz::qzSoftwareRendererPassGeometryContouring::CONTOURS_OFF);
  // Zero here also shows that the plain picture has no pure black pixel, so the later counts are
  // lines alone.
  EXPECT_EQ(lines(), 0);
  pass->setContouringMode(qz::qzSoftwareRendererPassGeometryContouring::CONTOURS_FAST);
  EXPECT_GT(lines(), 0);
  EXPECT_EQ(pass->getContouring().getContouringMode(), sr::srGeometryContouring::IDENTIFIERS_ONLY);
  // Another value keeps the stage's mode and draws.
  pass->setContouringMode(qz::qzSoftwareRendererPassGeometryContouring::tContourRenderingMode(9));
  EXPECT_GT(lines(), 0);
  EXPECT_EQ(pass->getContouring().getContouringMode(), sr::srGeometryContouring::IDENTIFIERS_ONLY);
  pass->setContouringMode(qz::qzSoftwareRendererPassGeometryContouring::CONTOURS_FULL);
  EXPECT_GT(lines(), 0);
  EXPECT_EQ(pass->getContouring().getContouringMode(), sr::srGeometryContouring::FULL);
  context.drawBuffer = own;
  context.camera = nullptr;
}
