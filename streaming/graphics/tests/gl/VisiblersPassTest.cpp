/*
 * These tests drive a rendering pass that turns boxes into geometry, keeps one visible bit per box
 * and draws the visible boxes as translucent layers. Two tests check the bookkeeping and the
 * generated vertices and indexes without drawing. The last one uses the shared OpenGL fixture: it
 * sets the visible set, renders a small frame and compares single pixels of the middle row. Boxes
 * are named by the order in which they were added, and that index is the id a visibility list must
 * carry.
 */
#include <LiveGenGraphics/ofVisiblersRenderingPass.h>
#include <LiveGenGraphics/ofVisibility.h>

#include "PassTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using of::ofVisiblersRenderingPass;

// The extent is a half length: cube(0, 1) reaches from -1 to 1 on each axis.
Wm4::Box3<float> cube(float x, float extent) {
  return Wm4::Box3<float>({x, 0.f, 0.f}, Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y,
                          Wm4::Vector3<float>::UNIT_Z, extent, extent, extent);
}

// Ids go in unchecked, in the order given, so a test can name ids the pass does not have. An empty
// list gives a visibility without infos, which hides everything.
ofLoader::Visibility visibilityOf(std::initializer_list<std::uint32_t> ids) {
  ofLoader::Visibility visibility;
  for (std::uint32_t id : ids) {
    ofLoader::VisibilityInfo info;
    info.mVisiblerId = id;
    visibility.mInfos.push_back(info);
  }
  return visibility;
}

std::vector<bool> shown(const ofVisiblersRenderingPass& pass) {
  std::vector<bool> out;
  for (std::uint32_t i = 0; i < pass.getVisiblerCount(); ++i) out.push_back(pass.isVisible(i));
  return out;
}

TEST(VisiblersPass, VisibleSetFollowsTheVisibility) {
  ofVisiblersRenderingPass pass("visiblers");
  pass.updateVisiblers({cube(0, 1), cube(1, 1), cube(2, 1)});
  // A second call appends instead of replacing: the count becomes 5 and the new boxes get ids 3
  // and 4.
  pass.updateVisiblers({cube(3, 1), cube(4, 1)});
  EXPECT_EQ(pass.getVisiblerCount(), 5u);
  // Boxes start out visible, before any visibility has been applied.
  EXPECT_EQ(shown(pass), std::vector<bool>(5, true));
  pass.updateVisibleSet(visibilityOf({}));
  EXPECT_EQ(shown(pass), std::vector<bool>(5, false));
  // Id 5 is one past the end yet still falls inside the first 32-bit word, so only a check against
  // the count can reject it. 4000000000 would index word 125000000.
  pass.updateVisibleSet(visibilityOf({0, 4, 5, 4000000000u}));  // the last two name no visibler
  EXPECT_EQ(shown(pass), (std::vector<bool>{true, false, false, false, true}));
  // Bit i of the words stands for visibler i: bits 0 and 4 give 1 + 16 = 0x11.
  EXPECT_EQ(pass.getVisibleWords(), std::vector<std::uint32_t>{0x11u});
  pass.resetVisibleSet();
  EXPECT_EQ(shown(pass), std::vector<bool>(5, true));
  // Only the five bits in use are set; the unused upper bits of the word stay 0.
  EXPECT_EQ(pass.getVisibleWords(), std::vector<std::uint32_t>{0x1Fu});

  std::vector<Wm4::Box3<float>> more(29, cube(0, 1));
  pass.updateVisiblers(more);  // 34 visiblers: two words
  // 33 = 32 + 1, so the id lands in word 1 as bit 1, which is 0x2.
  pass.updateVisibleSet(visibilityOf({33}));
  EXPECT_EQ(pass.getVisibleWords(), (std::vector<std::uint32_t>{0u, 0x2u}));
}

TEST(VisiblersPass, BoxHasTheCornerAndTriangleOrder) {
  ofVisiblersRenderingPass pass("visiblers");
  // Rotated a quarter turn about z: axis 0 is +y, axis 1 is -x.
  pass.updateVisiblers({Wm4::Box3<float>({10.f, 20.f, 30.f}, Wm4::Vector3<float>::UNIT_Y, -Wm4::Vector3<float>::UNIT_X,
                                         Wm4::Vector3<float>::UNIT_Z, 1.f, 2.f, 3.f)});
  const qz::qzGeometry& box = *pass.getVisiblerGeometry(0);
  const qz::qzVertexBuffer& vertices = *box.getVertexBuffer();
  ASSERT_EQ(vertices.GetVertexQuantity(), 8);
  // Corner 0 is the centre minus each axis times its extent: (10, 20, 30) - 1·(0, 1, 0) - 2·(-1,
  // 0, 0) - 3·(0, 0, 1) = (12, 19, 27). Corners 1 to 3 go round that face by flipping axis 0, then
  // axis 1, then axis 0 back; corners 4 to 7 repeat this on the +axis 2 side.
  const float expected[8][3] = {{12, 19, 27}, {12, 21, 27}, {8, 21, 27}, {8, 19, 27},
                                {12, 19, 33}, {12, 21, 33}, {8, 21, 33}, {8, 19, 33}};
  for (int k = 0; k < 8; ++k)
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(vertices.Position3(k)[a], expected[k][a]) << k << " " << a;
  const qz::qzIndexBuffer& indices = *box.getIndexBuffer();
  ASSERT_EQ(indices.GetIndexQuantity(), 36);
  std::uint32_t order[36];
  // The copy takes 36 · 4 = 144 bytes, so it relies on the indexes being 32 bits wide.
  std::memcpy(order, indices.getData(), sizeof order);
  // Six indexes make one face of two triangles. The first and the last of the six faces are
  // compared here.
  EXPECT_EQ(std::vector<std::uint32_t>(order, order + 6), (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(std::vector<std::uint32_t>(order + 30, order + 36), (std::vector<std::uint32_t>{4, 5, 1, 1, 0, 4}));
}

constexpr int kSize = 64;

/// The pass with its begin step reachable.
struct DrawnPass : ofVisiblersRenderingPass {
  using ofVisiblersRenderingPass::begin;
  using ofVisiblersRenderingPass::end;
  using ofVisiblersRenderingPass::ofVisiblersRenderingPass;
};

/// A real OpenGL engine with the shipped shader catalogue and a camera on
/// the z axis looking at the origin.
class VisiblersPassDrawTest : public passtest::GLPassTest {
protected:
  void SetUp() override { setUpEngine("ofGBufferVisiblersDebugAccumulate", 0.f, 0.f, kSize); }
  void TearDown() override { tearDownEngine(); }

  /// One frame over a cleared target; the red channel of row kSize / 2.
  std::vector<float> frameRow(DrawnPass& pass) {
    pass.setCurrentContext(&context);
    qz::FrameBufferObject& frameBuffer = *pass.getFrameBuffer();
    frameBuffer.setDescriptorTextureSize(kSize, kSize);
    // The empty capture below clears colour and depth, so layers from an earlier frame cannot add
    // to this one.
    glClearColor(0, 0, 0, 0);
    EXPECT_TRUE(frameBuffer.beginCapture(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    frameBuffer.endCapture();
    pass.begin(false);
    pass.run();
    pass.end(false, false, false);
    // The fill of -1 lies outside the tolerance of each expected value, so a missing texture fails
    // the test instead of passing as black.
    const std::vector<float> pixels = passtest::readAttachment(frameBuffer, 0, kSize, -1.f);
    std::vector<float> row;
    for (int x = 0; x < kSize; ++x) row.push_back(pixels[(std::size_t(kSize / 2) * kSize + x) * 4]);
    return row;
  }

};

TEST_F(VisiblersPassDrawTest, EachVisibleBoxAddsOneTranslucentLayer) {
  DrawnPass pass("visiblers");
  // Nested cubes: on the middle row, pixel 33 lies in all three, 37 in the
  // two larger, 44 in the largest only, 60 in none.
  pass.updateVisiblers({cube(0, 1.f), cube(0, 0.5f), cube(0, 0.25f)});
  struct Case {
    std::initializer_list<std::uint32_t> visible;
    float at33, at37, at44;
  };
  // Each layer covers a fifth of what is still uncovered: 0.2, then 0.2 + 0.8 · 0.2 = 0.36, then
  // 0.36 + 0.64 · 0.2 = 0.488.
  const Case cases[] = {
      {{0, 1, 2}, 0.488f, 0.36f, 0.2f},
      {{0}, 0.2f, 0.2f, 0.2f},
      {{2}, 0.2f, 0.f, 0.f},
      {{}, 0.f, 0.f, 0.f},
  };
  for (const Case& c : cases) {
    pass.updateVisibleSet(visibilityOf(c.visible));
    const std::vector<float> row = frameRow(pass);
    ASSERT_EQ(row.size(), std::size_t(kSize));
    // Two steps of an 8-bit channel, about 0.008, far below the smallest gap between two layer
    // counts, 0.488 - 0.36 = 0.128.
    const float tolerance = 2.f / 255.f;
    EXPECT_NEAR(row[33], c.at33, tolerance) << c.visible.size();
    EXPECT_NEAR(row[37], c.at37, tolerance) << c.visible.size();
    EXPECT_NEAR(row[44], c.at44, tolerance) << c.visible.size();
    EXPECT_NEAR(row[60], 0.f, tolerance);
  }
}

} // namespace
