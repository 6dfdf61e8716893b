// The 2D primitives pass on llvmpipe: what it collects and draws over the
// output image, the matrices it keeps per selection cube, its near
// projection, the line dashes, hidden points and the analyse registry.
#include "GBufferDepth.h"
#include "PostEffectTestSupport.h"
#include "QzTestScenes.h"

#include <qzRendering/TextureManager.h>
#include <qzRendering/qz2DPrimitivesPass.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSelectionCube.h>
#include <qzSceneGraph/qzStandardMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector4.h>

#include <cmath>
#include <vector>

namespace {

/// Opens the near projection to the tests.
class PrimitivesPass : public qz::qz2DPrimitivesPass {
public:
  PrimitivesPass() : qz::qz2DPrimitivesPass("primitives") {}
  using qz::qz2DPrimitivesPass::computeNearProjMatrix;
};

// Supplies a scene, a camera, a G-buffer depth and a pass for each test. A test attaches
// primitives, sets the depth they are compared with, calls frame and looks at the pixels or at the
// lists the pass collected.
class Primitives : public qztest::PostEffectTest {
protected:
  void SetUp() override {
    qztest::PostEffectTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function. Without this check the
    // lines below would go on with a renderer that was not set up.
    if (HasFatalFailure()) return;
    mScene = new qz::qzScene();
    lookDownZ(mCamera);
    mContext.mScene = mScene.get();
    mContext.setCamera(&mCamera);
    mDepth = qztest::makeGBufferDepth(kSize, kSize);
    ASSERT_TRUE(mDepth);
    // Depth 1 is the far end, so nothing hides a primitive until a test clears to a smaller value.
    qztest::clearDepthOf(*mDepth, 1.0f);
    mPass = std::make_unique<PrimitivesPass>();
    mPass->setCurrentContext(&mContext);
  }
  // The members would otherwise live until the fixture's destructor, which runs after TearDown.
  // They are released here, the pass first, so that they go before the base takes down what it set
  // up.
  void TearDown() override {
    mPass.reset();
    mDepth = nullptr;
    mScene = nullptr;
    qztest::PostEffectTest::TearDown();
  }
  /// The output image cleared to black, the pass's frame, the image read
  /// back (RGBA, bottom row first).
  std::vector<unsigned char> frame() {
    const unsigned char black[4] = {0, 0, 0, 0};
    glClearTexImage(outTexture(rgba8Descriptor()).getTextureId(), 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    // The order matters. The world transforms are updated first, begin then collects the
    // primitives, run draws them, and the flags are cleaned last, because begin keeps its old
    // lists when the root carries no change flag.
    mScene->UpdateGS(true);
    mPass->begin(false);
    mPass->run();
    mScene->Clean_Flags();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return readOutTexture();
  }
  static int litPixels(const std::vector<unsigned char>& pixels) {
    int lit = 0;
    // The colour bytes are ORed and the comparison adds 0 or 1. Alpha is left out, so a black
    // pixel with some opacity does not count as lit.
    for (std::size_t i = 0; i < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
    return lit;
  }
  /// The view-space point at the centre of pixel (x, y) on the plane z = -depth.
  static Wm4::Vector3<float> onPixel(float x, float y, float depth) {
    // With a 90 degree view the half width at a distance equals that distance, so the -1 to 1
    // position is just multiplied by depth. For 64 pixels, x = 32 and depth 5 this gives 0.015625
    // x 5 = 0.078125. Passing x = -0.5 or 63.5 gives the image edges, -5 and 5.
    return {((x + 0.5f) / float(kSize) * 2.0f - 1.0f) * depth, ((y + 0.5f) / float(kSize) * 2.0f - 1.0f) * depth,
            -depth};
  }
  // Builds a red segment and hands it to the given parent, or to the scene when none is given. The
  // caller gets the pointer for further settings and does not delete it.
  qz::qzLine* line(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, qz::qzLine::DrawMethod method,
                   qz::qzNode* parent = nullptr) {
    auto* line = new qz::qzLine(2, 2, false);
    line->setVertexPosition(0, a);
    line->setVertexPosition(1, b);
    line->setIndex(0, 0);
    line->setIndex(1, 1);
    line->setColor(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
    line->setDrawMethod(method);
    (parent ? parent : mScene.get())->attachChild(line);
    return line;
  }
  // The two colours tell the outcomes apart in the image: green where the point is seen, blue
  // where the G-buffer hides it. The width of 6 makes it cover the pixel that is read.
  qz::qzPoint* point(const Wm4::Vector3<float>& position, qz::qzNode* parent = nullptr) {
    auto* point = new qz::qzPoint(1);
    point->addPoint(0, position);
    point->setWidth(6.0f);
    point->setVisibleColor(Wm4::ColorRGB(0.0f, 1.0f, 0.0f));
    point->setHiddenColor(Wm4::ColorRGB(0.0f, 0.0f, 1.0f));
    (parent ? parent : mScene.get())->attachChild(point);
    return point;
  }
  // All six faces get the same yellow and both transparencies are set to 1, so the cube shows at
  // full strength whichever face is hit and whether or not something lies in front.
  qz::qzSelectionCube* cube(const Wm4::Vector3<float>& centre, qz::qzNode* parent = nullptr) {
    auto* cube = new qz::qzSelectionCube();
    cube->editLocalTransform(true).SetTranslate(centre);
    for (int face = 0; face < 6; ++face) cube->setFaceColor(face, Wm4::ColorRGB(1.0f, 1.0f, 0.0f));
    cube->setFrontDepthFaceTransparency(1.0f);
    cube->setBackDepthFaceTransparency(1.0f);
    (parent ? parent : mScene.get())->attachChild(cube);
    return cube;
  }

  qz::qzPointer<qz::qzScene> mScene;
  qz::qzCamera mCamera;
  qz::qzPointer<qz::FrameBufferObject> mDepth;
  std::unique_ptr<PrimitivesPass> mPass;
};

TEST_F(Primitives, CollectsByTypeAndSkipsHiddenSubtrees) {
  line({0, 0, -5}, {1, 0, -5}, qz::qzLine::DM_PLAIN);
  point({0, 0, -5});
  cube({0, 0, -5});
  auto* hidden = new qz::qzNode();
  hidden->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  mScene->attachChild(hidden);
  auto* inside = new qz::qzLine(2, 2, false);
  hidden->attachChild(inside);
  line({0, 0, -5}, {0, 1, -5}, qz::qzLine::DM_PLAIN)->forceIgnore(true, false, false);
  frame();
  // Three lines are attached by now, but one sits below a CULL_ALWAYS node and one is ignored,
  // which leaves one.
  EXPECT_EQ(mPass->getLines().size(), 1u);
  EXPECT_EQ(mPass->getPoints().size(), 1u);
  EXPECT_EQ(mPass->getSelectionCubes().size(), 1u);
  EXPECT_TRUE(mPass->getGrids().empty());

  // Unchanged root: the lists are kept as they are.
  line({0, 0, -5}, {0, -1, -5}, qz::qzLine::DM_PLAIN);
  // Attaching the line marked the scene as changed. Cleaning the flags hides that from begin, so
  // the list must stay at one although the scene has a new line.
  mScene->Clean_Flags();
  mPass->begin(false);
  EXPECT_EQ(mPass->getLines().size(), 1u);
  // Another root is walked whatever its flags.
  qz::qzPointer<qz::qzNode> other = new qz::qzNode();
  other->Clean_Flags();
  mPass->setRootNode(other.get());
  mPass->begin(false);
  EXPECT_TRUE(mPass->getLines().empty());
  // The pass outlives the local node, so it is told to let go of it before the test ends.
  mPass->setRootNode(nullptr);
}

TEST_F(Primitives, PrimitivesBelowAMillionLevelsAreCollected) {
  // At this depth a walk that calls itself once per level would run out of stack. Since frame also
  // updates the scene and cleans its flags, those walks are put to the same test as the
  // collection.
  qz::qzNode* bottom = qztest::appendChain(mScene, qztest::kDeepChainLevels);
  line({0, 0, -5}, {1, 0, -5}, qz::qzLine::DM_PLAIN, bottom);
  point({0, 0, -5}, bottom);
  cube({0, 0, -5}, bottom);
  frame();
  EXPECT_EQ(mPass->getLines().size(), 1u);
  EXPECT_EQ(mPass->getPoints().size(), 1u);
  EXPECT_EQ(mPass->getSelectionCubes().size(), 1u);
}

TEST_F(Primitives, NeverCulledPointsAreNotDrawnButLinesAndCubesAre) {
  struct Case {
    const char* what;
    int kind; // 0 point, 1 line, 2 cube
    qz::qzSpatial::CullingMode mode;
    bool drawn;
  };
  const Case cases[] = {
      {"point, dynamic", 0, qz::qzSpatial::CULL_DYNAMIC, true}, {"point, never", 0, qz::qzSpatial::CULL_NEVER, false},
      {"line, never", 1, qz::qzSpatial::CULL_NEVER, true},      {"cube, never", 2, qz::qzSpatial::CULL_NEVER, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (mScene->getNbChildren() > 0) mScene->removeChildAt(0);
    qz::qzSpatial* spatial = nullptr;
    if (c.kind == 0) spatial = point(onPixel(32, 32, 5));
    else if (c.kind == 1) spatial = line(onPixel(8, 32, 5), onPixel(56, 32, 5), qz::qzLine::DM_PLAIN);
    else spatial = cube({0, 0, -5});
    // The mode is the one thing that differs between the two point cases, so a dark image in the
    // second comes from CULL_NEVER alone.
    spatial->setCullingMode(c.mode);
    EXPECT_EQ(litPixels(frame()) > 0, c.drawn);
  }
}

TEST_F(Primitives, CubeMatricesFollowTheDrawnCubes) {
  cube({-1, 0, -6})->forceIgnore(true, false, false);
  qz::qzSelectionCube* second = cube({1, 0, -6});
  const auto pixels = frame();
  ASSERT_EQ(mPass->getCubeMatrices().size(), 2u);
  mScene->UpdateGS(true);
  // The product applies world, then view, then projection from left to right, so vectors are rows
  // multiplied from the left. Index 0 holds the second cube's matrix because the first is ignored:
  // slots are filled by drawn cubes, not by attached ones.
  const Wm4::Matrix4<float> expected = second->getHomogeneousWorldMatrix() * mCamera.getView() * mCamera.getProjection();
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(mPass->getCubeMatrices()[0][i / 4][i % 4], expected[i / 4][i % 4]);
  // Only the right-hand cube shows.
  EXPECT_EQ(at(pixels, 26, 32)[0], 0);
  // The centres at x = -1 and 1 on z = -6 lie at -1/6 and 1/6 of the half width, so (1 - 1/6) x 32
  // = 26.7 and (1 + 1/6) x 32 = 37.3 give pixels 26 and 37.
  EXPECT_GT(at(pixels, 37, 32)[0], 200);
}

TEST_F(Primitives, CubeFacesTakeTheTransparencyOfTheirDepthSide) {
  qz::qzSelectionCube* box = cube({0, 0, -5});
  box->setFrontDepthFaceTransparency(1.0f);
  box->setBackDepthFaceTransparency(0.25f);
  // Seen over an empty G-buffer, hidden behind one just past the near plane.
  for (const auto& [depth, red] : {std::pair{1.0f, 255}, std::pair{0.001f, 64}}) {
    qztest::clearDepthOf(*mDepth, depth);
    // The hidden cube is blended over black at 0.25, and 0.25 x 255 is about 64. The vector
    // returned by frame is a temporary, but it lives to the end of the full expression, long
    // enough for the pointer from at to be read.
    EXPECT_NEAR(at(frame(), 32, 32)[0], red, 2) << depth;
  }
}

TEST_F(Primitives, NearProjectionScalesPerspectiveBounds) {
  qz::qzCamera camera;
  camera.SetFrustum(-0.2f, 0.2f, -0.1f, 0.1f, 0.1f, 50.0f);
  mPass->setNearPlaneValue(0.01f);
  Wm4::Matrix4<float> out;
  mPass->computeNearProjMatrix(&camera, out);
  qz::qzCamera expected;
  // Moving the near plane from 0.1 to 0.01 scales the side bounds by the same 0.1, so 0.2 becomes
  // 0.02 and the view angle is unchanged. The camera's far value of 50 is replaced by a very large
  // one.
  expected.SetFrustum(-0.02f, 0.02f, -0.01f, 0.01f, 0.01f, 1.7014117e38f);
  expected.updateMatrices();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i / 4][i % 4], expected.getProjection()[i / 4][i % 4], 1e-4f) << i;
  // An orthographic camera keeps its bounds.
  camera.setPerspective(false);
  mPass->computeNearProjMatrix(&camera, out);
  expected.setPerspective(false);
  // Without perspective the bounds do not depend on distance. Scaling them would zoom the image,
  // so only the near and far values change.
  expected.SetFrustum(-0.2f, 0.2f, -0.1f, 0.1f, 0.01f, 1.7014117e38f);
  expected.updateMatrices();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i / 4][i % 4], expected.getProjection()[i / 4][i % 4], 1e-4f) << i;
}

TEST_F(Primitives, DashedLinesDropOddHundredths) {
  // Across the whole width on row 32: d = 2 (x + 0.5) / 64 at pixel x.
  line(onPixel(-0.5f, 32, 5), onPixel(63.5f, 32, 5), qz::qzLine::DM_DASHED);
  const auto pixels = frame();
  int checked = 0;
  for (int x = 1; x < kSize - 1; ++x) {
    const double d = 2.0 * (x + 0.5) / kSize;
    const double scaled = d * 100.0;
    // Pixels close to a change of dash are skipped, since rounding may put them on either side.
    // For example x = 6 gives 20.31, an even step that is lit, x = 7 gives 23.44, an odd step that
    // is a gap, and x = 2 gives 7.81, too near to 8 to judge.
    if (std::abs(scaled - std::round(scaled)) < 0.2) continue; // a dash boundary
    const bool gap = int(std::floor(scaled)) % 2 == 1;
    EXPECT_EQ(at(pixels, x, 32)[0] == 0, gap) << "x " << x;
    ++checked;
  }
  // At 64 pixels 30 of them pass the filter. This bound keeps the test from succeeding because
  // nearly everything was skipped.
  EXPECT_GT(checked, 20);
}

TEST_F(Primitives, LineStylesFollowTheGBufferDepth) {
  // A red line across row 32 at z = -5 over a G-buffer that is empty (depth
  // 1) or lies in front of it everywhere (a depth just past the near plane).
  struct Case {
    const char* what;
    qz::qzLine::DrawMethod method;
    float gbufferDepth;
    bool solid;   // every pixel of the row lit
    bool nothing; // no pixel lit
  };
  // At a distance of 5 between planes at 1 and 100 the line's depth is about 0.81. That is less
  // than 1, so it is seen over the empty buffer, and more than 0.001, so it is hidden by the
  // other.
  const Case cases[] = {
      {"depth-culled, seen", qz::qzLine::DM_VERTEX_COLOR, 1.0f, true, false},
      {"depth-culled, hidden", qz::qzLine::DM_VERTEX_COLOR, 0.001f, false, true},
      {"dashed where hidden, seen", qz::qzLine::DM_DASHED_DEPTH, 1.0f, true, false},
      {"dashed where hidden, hidden", qz::qzLine::DM_DASHED_DEPTH, 0.001f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (mScene->getNbChildren() > 0) mScene->removeChildAt(0);
    line(onPixel(-0.5f, 32, 5), onPixel(63.5f, 32, 5), c.method);
    qztest::clearDepthOf(*mDepth, c.gbufferDepth);
    const auto pixels = frame();
    // The first and last pixel are left out, so a full row counts 62 at a size of 64. A dashed row
    // must have clearly more than none and clearly fewer than all.
    int lit = 0;
    for (int x = 1; x < kSize - 1; ++x) lit += at(pixels, x, 32)[0] != 0;
    if (c.solid) EXPECT_EQ(lit, kSize - 2);
    else if (c.nothing) EXPECT_EQ(lit, 0);
    else EXPECT_TRUE(lit > 10 && lit < kSize - 12) << lit;
  }
  // Back-faced: seen from its parent's centre (the eye here) the line lies
  // on the far side, so it is drawn faint: grey 0.75 pulled a quarter towards
  // red, at opacity 0.2 over black.
  while (mScene->getNbChildren() > 0) mScene->removeChildAt(0);
  line(onPixel(-0.5f, 32, 5), onPixel(63.5f, 32, 5), qz::qzLine::DM_BACK_FACED);
  qztest::clearDepthOf(*mDepth, 1.0f);
  const auto pixels = frame();
  // Red is 0.75 x 0.75 + 0.25 = 0.8125 and green 0.75 x 0.75 = 0.5625. At opacity 0.2 over black
  // that makes about 41 and 29.
  EXPECT_NEAR(at(pixels, 32, 32)[0], 0.2 * 0.8125 * 255, 2.0);
  EXPECT_NEAR(at(pixels, 32, 32)[1], 0.2 * 0.5625 * 255, 2.0);
}

TEST_F(Primitives, VertexColouredLinesTakeTheirVerticesColours) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetColorChannels(0, 4);
  auto* vertices = new qz::qzVertexBuffer(attributes, 2);
  vertices->Position3(0) = onPixel(-0.5f, 32, 5);
  vertices->Position3(1) = onPixel(63.5f, 32, 5);
  for (int i = 0; i < 2; ++i) vertices->Color4(0, i) = Wm4::ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f);
  auto* indices = new qz::qzIndexBuffer(2, qz::qzIndexBuffer::IBT_32);
  (*indices)[0] = 0;
  (*indices)[1] = 1;
  auto* coloured = new qz::qzLine(vertices, indices, false);
  // The line's own red differs from the blue of its vertices, so the pixel shows which was used:
  // blue at 255 with no red means the vertex colours replace the line colour and are not mixed
  // with it.
  coloured->setColor(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
  coloured->setDrawMethod(qz::qzLine::DM_VERTEX_COLOR);
  mScene->attachChild(coloured);
  const auto pixels = frame();
  EXPECT_EQ(at(pixels, 32, 32)[0], 0);
  EXPECT_EQ(at(pixels, 32, 32)[2], 255);
}

TEST_F(Primitives, HiddenPointsTakeTheirOwnColour) {
  point(onPixel(32, 32, 5));
  struct Case {
    float gbufferDepth;
    unsigned char green, blue;
  };
  // The same point is drawn twice and only the G-buffer depth changes, so the switch from green to
  // blue comes from the depth comparison.
  for (const Case& c : {Case{1.0f, 255, 0}, Case{0.0f, 0, 255}}) {
    qztest::clearDepthOf(*mDepth, c.gbufferDepth);
    const auto pixels = frame();
    EXPECT_EQ(at(pixels, 32, 32)[1], c.green) << c.gbufferDepth;
    EXPECT_EQ(at(pixels, 32, 32)[2], c.blue) << c.gbufferDepth;
  }
}

TEST_F(Primitives, LeavesTheDepthStateOnAndBlendingOff) {
  // One primitive of each kind, with three line styles, makes the frame go through the different
  // drawing steps before the state is read.
  line(onPixel(8, 20, 5), onPixel(56, 20, 5), qz::qzLine::DM_BACK_FACED);
  line(onPixel(8, 30, 5), onPixel(56, 30, 5), qz::qzLine::DM_DASHED_DEPTH);
  line(onPixel(8, 40, 5), onPixel(56, 40, 5), qz::qzLine::DM_VERTEX_COLOR);
  point(onPixel(32, 50, 5));
  cube({0, 0, -8});
  frame();
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(mask);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
  GLfloat width = 0.0f;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
  // Face culling is not among the states checked. It is switched off here so that it does not stay
  // on in the context after the test.
  glDisable(GL_CULL_FACE);
}

TEST_F(Primitives, BatchGeometriesAreLitByAHeadlightInTheirDiffuseColour) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  qz::qzStandardMesh standard(attributes, false, nullptr);
  qz::qzPointer<qz::qzGeometry> box(standard.Box(1.0f, 1.0f, 1.0f));
  box->editLocalTransform(true).SetTranslate({0.0f, 0.0f, -5.0f});
  auto* material = new qz::qzMaterialState();
  material->setDiffuse(Wm4::ColorRGB(0.0f, 1.0f, 0.0f));
  box->setMaterialState(material, true);
  // The box is not attached to the scene, so the scene's update in frame does not reach it. It
  // needs its own update to get its world position before it is drawn from the batch.
  box->UpdateGS(true);
  mPass->editGeometryRenderBatch().push_back(box);
  auto pixels = frame();
  // The face towards the eye is lit head-on.
  EXPECT_EQ(at(pixels, 32, 32)[0], 0);
  // The front face looks straight at the eye, where the headlight sits, so the diffuse green comes
  // out almost in full.
  EXPECT_GT(at(pixels, 32, 32)[1], 240);
  EXPECT_EQ(at(pixels, 2, 2)[1], 0);
  // Ignored ones are left out.
  box->forceIgnore(true, false, false);
  pixels = frame();
  EXPECT_EQ(at(pixels, 32, 32)[1], 0);
}

// The registry takes plain functions that carry no data of their own, so they record their calls
// in this global.
std::vector<int> gCalls;
void firstAnalyse(qz::qz2DPrimitivesPass*, qz::qzSpatial*) { gCalls.push_back(1); }
void secondAnalyse(qz::qz2DPrimitivesPass*, qz::qzSpatial*) { gCalls.push_back(2); }

TEST_F(Primitives, AnalyseFunctionsRunInOrderAfterEachCollection) {
  EXPECT_TRUE(qz::qz2DPrimitivesPass::RegisterAnalyseFunction(secondAnalyse));
  EXPECT_TRUE(qz::qz2DPrimitivesPass::RegisterAnalyseFunction(firstAnalyse));
  // The second function was registered first, so the expected 2, 1 shows the order of
  // registration. Registering it again is refused, which keeps it from running twice.
  EXPECT_FALSE(qz::qz2DPrimitivesPass::RegisterAnalyseFunction(secondAnalyse));
  gCalls.clear();
  mPass->begin(false);
  EXPECT_EQ(gCalls, (std::vector<int>{2, 1}));
  // With the flags cleaned the next begin collects nothing, so the functions are not called and
  // the count stays at two.
  mScene->Clean_Flags();
  mPass->begin(false);
  EXPECT_EQ(gCalls.size(), 2u);
  // The registry is static and outlives this pass. Functions left in it would also run for the
  // passes of other tests, so both are taken out; removing one that is already gone returns false.
  EXPECT_TRUE(qz::qz2DPrimitivesPass::UnregisterAnalyseFunction(secondAnalyse));
  EXPECT_FALSE(qz::qz2DPrimitivesPass::UnregisterAnalyseFunction(secondAnalyse));
  EXPECT_TRUE(qz::qz2DPrimitivesPass::UnregisterAnalyseFunction(firstAnalyse));
}

} // namespace
