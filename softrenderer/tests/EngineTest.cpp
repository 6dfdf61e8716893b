/*
 * Runs the rendering engine through whole frames at small sizes and checks what it leaves in its
 * context, buffers and flat scene. EngineFixture connects a scene, a camera, a recording view and
 * an updater that counts pipeline runs; its tick computes a frame and then hands it to the view.
 * Tests that need real geometry set the updater pointer to null, upon which the engine goes back
 * to its standard updater. Frames accumulate up to 25 and then stop, so a converged engine leaves
 * its buffers alone and tests can write values into them by hand. The last tests let two engines
 * share one scene, where the first to draw clears the change flags that the second might have
 * relied on.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareCutPlaneSceneUpdate.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassInitDrawBuffers.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassReorderBuffer.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassSwapGhostBuffers.h>
#include <qzSoftwareRenderer/qzSoftwareRendererVersion.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srColorBuffer.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srGhostGeometrySelector.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>
#include <qzSoftwareRenderer/srSceneHierarchyUpdaterInterface.h>
#include <qzSoftwareRenderer/srStandardSceneHierarchyUpdater.h>

#include <qzCommonAddOns/qzGenericBVH.h>

#include <qzSceneGraph/qz3DViewCoreInterface.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzScene.h>

#include "FrameRecordingView.h"
#include "GeometryTestSupport.h"

#include "QzTestScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace qz;
using srtest::RecordingView;

namespace {

// Counts pipeline runs: it asks to be called on every frame.
class CountingUpdater : public sr::srSceneHierarchyUpdaterInterface {
public:
  bool shouldUpdate() override { return true; }
  // Returning true reports a settled scene; false reports one still changing and makes
  // accumulation start over.
  bool updateSceneHierarchy(sr::srSceneHierarchy& main, sr::srSceneHierarchy*,
                            std::vector<qzRenderableSpatial*>*) override {
    // The count is taken before this updater adds its own instance, so it shows what the previous
    // updater left behind.
    instancesSeen = main.getNoInstances();
    ++calls;
    if (fill) {
      main.editInstances().push_back({0, 7, 0, 0, nullptr});
      main.setSceneBVH(bvh);
    }
    return calls != failAt;
  }
  qzObject* getObjectFromId(std::uint32_t) const override { return nullptr; }
  virtual ~CountingUpdater() = default;

  int calls = 0;
  // Number of the call, counted from 1, that reports a changing scene. The default of -1 matches
  // no call.
  int failAt = -1;
  bool fill = false;
  std::uint32_t instancesSeen = 0;
  // Not owned. The flat scene is given this very pointer, so the object must live as long as the
  // flat scene may use it.
  const qzGenericBVH* bvh = nullptr;
};

struct EngineFixture : ::testing::Test {
  // Flags 3 switch on both contouring and the ghost layer, so the context of each fixture test has
  // a ghost buffer. The updater is a plain pointer to a member of the fixture.
  EngineFixture() {
    scene = new qzScene();
    cameraNode = new qzCameraNode(new qzCamera());
    engine.initializeDefaultPipeline(3);
    engine.setView(&view);
    engine.setScene(scene);
    engine.setCameraNode(cameraNode);
    engine.resizeContext({6, 5});
    engine.setViewport({0, 0}, {6, 5});
    engine.editSoftwareContext()->updater = &updater;
  }
  // The engine is declared last and so is destroyed first, while view and updater are still alive.
  // The pointer is cleared before that, and it may also refer to an object local to a test.
  ~EngineFixture() override { engine.editSoftwareContext()->updater = nullptr; }

  // One viewer tick and one repaint.
  void tick() {
    engine.updateEngine();
    // The repaint uses up the computed frame. By default the engine can hold back the next frame
    // until this has happened; SharingEngine has no view and turns that off.
    engine.restorePreviousFrame();
  }

  qzPointer<qzScene> scene;
  qzPointer<qzCameraNode> cameraNode;
  RecordingView view;
  CountingUpdater updater;
  qzSoftwareRendererEngine engine;
};

std::vector<std::string> passTypes(const qzSoftwareRendererEngine& engine) {
  std::vector<std::string> names;
  for (qzGenericPass* pass : engine.getPipeline()->getConfiguration("standard")->getPasses()) {
    std::string name = pass->getTypeName();
    // Keeps what follows the last "Pass" in the type name, so a name ending in PassReorderBuffer
    // becomes ReorderBuffer.
    names.push_back(name.substr(name.rfind("Pass") + 4));
  }
  return names;
}

} // namespace

TEST(SoftwareRendererVersion, Values) {
  // The values are pinned, so raising the version means changing the numbers and both strings here
  // as well. The last part of the string is the revision.
  EXPECT_EQ(qzSoftwareRenderer::Version::GetMajor(), 3u);
  EXPECT_EQ(qzSoftwareRenderer::Version::GetRevision(), 30u);
  EXPECT_EQ(qzSoftwareRenderer::Version::GetYear(), 2026);
  EXPECT_EQ(qzSoftwareRenderer::Version::GetMonth(), 6);
  EXPECT_STREQ(qzSoftwareRenderer::Version::GetDescStringMajorMinorReleaseRevision(true), "3.0.0.30");
  EXPECT_STREQ(qzSoftwareRenderer::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
}

TEST(SoftwareRendererSubPixelOffset, Sequence) {
  // n is the frame index and m the number of frames to accumulate. The sequence repeats: index 25
  // of 25 is the pixel centre again, like index 0, and 21 equals 1. With nine frames the offsets
  // are the middles of a 4 by 4 grid, 0.125, 0.375, 0.625 and 0.875. The largest counts lead to a
  // side of 65536, whose square is 2^32 and does not fit into 32 bits.
  struct Case {
    std::uint32_t n, m;
    float x, y;
  } cases[] = {{0, 25, 0.5f, 0.5f},   {25, 25, 0.5f, 0.5f},     {1, 25, 0.80983868f, 0.65491934f},
               {21, 25, 0.80983868f, 0.65491934f}, {1, 2, 0.0f, 0.0f}, {3, 4, 0.25f, 0.75f},
               {1, 9, 0.625f, 0.625f}, {2, 9, 0.125f, 0.125f},   {3, 9, 0.125f, 0.625f},
               {4, 9, 0.625f, 0.125f}, {5, 9, 0.875f, 0.875f},   {6, 9, 0.375f, 0.375f},
               {7, 9, 0.375f, 0.875f}, {8, 9, 0.875f, 0.375f},
               // Frame counts whose grid side needs more than 32 bits to round up.
               {1, 0xFFFFFFFFu, 0.5f + 0.5f / 65536.0f, 0.5f + 0.5f / 65536.0f},
               {2, 0x80000002u, 0.5f / 65536.0f, 0.5f / 65536.0f}};
  for (const Case& c : cases) {
    const Wm4::Vector2<float> o = qzSoftwareRendererPassInitDrawBuffers::computeSubPixelOffset(c.n, c.m);
    EXPECT_NEAR(o.X(), c.x, 1e-6f) << c.n << "/" << c.m;
    EXPECT_NEAR(o.Y(), c.y, 1e-6f) << c.n << "/" << c.m;
  }
}

TEST(SoftwareRendererPipeline, PassOrderAndBuffersPerFlags) {
  using V = std::vector<std::string>;
  // The index is the flag value: bit 1 adds contouring, bit 2 the ghost layer. The ghost layer is
  // drawn between two swaps, and the second swap brings the main buffers back before the main
  // scene is drawn. Contouring comes before the blend, so it works on the main layer, and the line
  // pass comes after both.
  const V expected[4] = {
      {"SceneUpdate", "InitDrawBuffers", "Rasterization", "ComputeLighting", "LineRasterization", "ReorderBuffer",
       "AccumulateFrames"},
      {"SceneUpdate", "InitDrawBuffers", "Rasterization", "ComputeLighting", "GeometryContouring",
       "LineRasterization", "ReorderBuffer", "AccumulateFrames"},
      {"SceneUpdate", "InitDrawBuffers", "SwapGhostBuffers", "Rasterization", "ComputeLighting", "SwapGhostBuffers",
       "Rasterization", "ComputeLighting", "BlendWithGhost", "LineRasterization", "ReorderBuffer",
       "AccumulateFrames"},
      {"SceneUpdate", "InitDrawBuffers", "SwapGhostBuffers", "Rasterization", "ComputeLighting", "SwapGhostBuffers",
       "Rasterization", "ComputeLighting", "GeometryContouring", "BlendWithGhost", "LineRasterization",
       "ReorderBuffer", "AccumulateFrames"}};
  // Distinct pass objects per configuration: 7, 8, 9 and 10.
  const std::size_t objects[4] = {7, 8, 9, 10};
  for (std::uint32_t flags = 0; flags < 4; ++flags) {
    qzSoftwareRendererEngine engine;
    engine.initializeDefaultPipeline(flags);
    EXPECT_EQ(passTypes(engine), expected[flags]) << flags;
    const auto& passes = engine.getPipeline()->getConfiguration("standard")->getPasses();
    EXPECT_EQ(std::set<qzGenericPass*>(passes.begin(), passes.end()).size(), objects[flags]) << flags;
    EXPECT_EQ(engine.getPipeline()->getActiveConfiguration(), "standard");
    EXPECT_TRUE(engine.getPipeline()->getConfiguration("standard")->isValid());
    const qzSoftwareRenderingContext* context = engine.getSoftwareContext();
    // Contouring needs one more part of the draw buffer, the bit worth 16; without it the contents
    // stay at 15.
    EXPECT_EQ(context->drawBuffer->getContents(), (flags & 1) ? 31 : 15);
    if (flags & 2) {
      ASSERT_NE(context->ghostDrawBuffer, nullptr);
      EXPECT_EQ(context->ghostDrawBuffer->getContents(), 1);
      // The swap exchanges arrays between the two buffers, so both must address their pixels by
      // the same tile layout.
      EXPECT_EQ(context->ghostDrawBuffer->getTilePixelSize(), context->drawBuffer->getTilePixelSize());
      EXPECT_EQ(context->ghostSceneHierarchy, engine.getGhostSceneHierarchy());
    } else {
      EXPECT_EQ(context->ghostDrawBuffer, nullptr);
      EXPECT_EQ(context->ghostSceneHierarchy, nullptr);
    }
  }
}

TEST(SoftwareRendererPipeline, ContextDefaultsAndForeignContext) {
  qzSoftwareRendererEngine engine;
  const qzSoftwareRenderingContext& c = *engine.getSoftwareContext();
  EXPECT_EQ(c.frameIndex, 0u);
  EXPECT_EQ(c.noFramesToAccumulate, 25u);
  EXPECT_EQ(c.noThreads, 8u);
  EXPECT_TRUE(c.useAccumulation);
  EXPECT_FALSE(c.sceneChanged || c.lightsChanged || c.cutPlanesChanged);
  EXPECT_EQ(c.subPixelOffset.X(), 0.0f);
  EXPECT_EQ(c.subPixelOffset.Y(), 0.0f);
  EXPECT_EQ(c.sceneHierarchy, engine.getSceneHierarchy());
  EXPECT_EQ(engine.editRenderingContext(), &c);

  qzPointer<qzSoftwareRendererPassReorderBuffer> pass = new qzSoftwareRendererPassReorderBuffer("standard");
  qzGenericRenderingContext generic;
  pass->setCurrentContext(engine.editSoftwareContext());
  EXPECT_EQ(pass->getCurrentContext(), &c);
  // A context of the general type is refused and also displaces the valid one set before, so the
  // pass ends up with none.
  pass->setCurrentContext(&generic);
  EXPECT_EQ(pass->getCurrentContext(), nullptr);

  // Zero cores still gives one thread, since no work would be done with none.
  for (auto [n, expected] : {std::pair{0u, 1u}, {1u, 1u}, {12u, 12u}}) {
    engine.setCoreNumber(n);
    EXPECT_EQ(c.noThreads, expected);
  }
  // No scene, camera or frame exists yet. The all-ones identifier means that there is no answer,
  // unlike 0, which stands for background.
  EXPECT_FALSE(engine.isReady());
  EXPECT_EQ(engine.pickObjectId(0, 0), 0xFFFFFFFFu);
}

TEST_F(EngineFixture, AccumulatesThenStops) {
  // 25 is the context's default number of frames to accumulate. The tick after that must not run
  // the pipeline, although the updater asks for every frame.
  for (int i = 0; i < 25; ++i) tick();
  EXPECT_EQ(updater.calls, 25);
  EXPECT_EQ(engine.getSoftwareContext()->frameIndex, 25u);
  tick();
  EXPECT_EQ(updater.calls, 25);
  // Each repaint shows the accumulated frame.
  EXPECT_EQ(view.width, 6u);
  EXPECT_EQ(view.height, 5u);
  EXPECT_EQ(view.words.size(), 30u);

  // A forced refresh starts a new series, so the index after one tick is 1 and not 26.
  engine.forceRefresh();
  tick();
  EXPECT_EQ(updater.calls, 26);
  EXPECT_EQ(engine.getSoftwareContext()->frameIndex, 1u);
}

TEST_F(EngineFixture, ResizeAndUpdaterFailureRestart) {
  for (int i = 0; i < 25; ++i) tick();
  engine.resizeContext({8, 4});
  engine.setViewport({0, 0}, {8, 4});
  tick();
  EXPECT_EQ(updater.calls, 26);
  EXPECT_EQ(engine.getSoftwareContext()->frameIndex, 1u);
  // The first frame of a series samples the pixel centre, so the offset shows that the resize went
  // back to index 0.
  EXPECT_EQ(engine.getSoftwareContext()->subPixelOffset.X(), 0.5f);
  EXPECT_EQ(engine.getSoftwareContext()->subPixelOffset.Y(), 0.5f);
  EXPECT_EQ(view.width, 8u);

  // The updater reports a changing scene on the frame whose index was 7.
  for (int i = 0; i < 6; ++i) tick();
  ASSERT_EQ(engine.getSoftwareContext()->frameIndex, 7u);
  // The failing call is the next one. The index ends at 1 rather than 8, because the frame that
  // reports the change already counts as the first of the new series.
  updater.failAt = updater.calls + 1;
  tick();
  EXPECT_EQ(engine.getSoftwareContext()->frameIndex, 1u);
}

TEST_F(EngineFixture, CutPlanesReachTheContextWhenAttachedAndMoved) {
  tick();
  qzCutPlaneManager manager;
  qzCutPlane* plane = manager.createCutplane();
  scene->attachChild(plane);
  tick();
  ASSERT_EQ(engine.getSoftwareContext()->noPlanes, 1u);
  // Taken by value, because the planes are collected again once the plane has moved.
  const float before = engine.getSoftwareContext()->clipPlanes[0].W();
  // Moving the plane raises only the world-data bit.
  plane->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(3.0f, 0.0f, 0.0f));
  tick();
  ASSERT_EQ(engine.getSoftwareContext()->noPlanes, 1u);
  EXPECT_NE(engine.getSoftwareContext()->clipPlanes[0].W(), before);
  // A moved plane changes the picture, so frames drawn with its old position must not be averaged
  // with the new ones.
  EXPECT_EQ(engine.getSoftwareContext()->frameIndex, 1u);
}

TEST_F(EngineFixture, ChangedOrMissingUpdaterClearsTheFlatScene) {
  updater.fill = true;
  tick();
  ASSERT_EQ(engine.getSceneHierarchy()->getNoInstances(), 1u);
  // These two lists are filled by hand because the counting updater adds instances only. They show
  // that the whole flat scene is emptied and not just the instance list.
  engine.getSceneHierarchy()->editMaterials().push_back({{1, 2}});
  engine.getSceneHierarchy()->editSrcModelPositions().push_back({nullptr, nullptr, nullptr});
  // A second updater starts from an empty flat scene.
  CountingUpdater other;
  engine.editSoftwareContext()->updater = &other;
  tick();
  // Zero means that the clearing took place before the new updater ran, not after it.
  EXPECT_EQ(other.instancesSeen, 0u);
  EXPECT_EQ(engine.getSceneHierarchy()->getNoMaterials(), 0u);
  EXPECT_TRUE(engine.getSceneHierarchy()->editSrcModelPositions().empty());
  // Without an updater the standard one is put back; the flat scene the
  // removed one filled is gone.
  other.fill = true;
  const qzGenericBVH gone;
  other.bvh = &gone;
  engine.forceRefresh();
  tick();
  // Besides testing the fallback, this takes away the pointer to a local updater that is destroyed
  // before the fixture. The engine must also drop the BVH pointer, since that object dies with
  // this test too.
  engine.editSoftwareContext()->updater = nullptr;
  engine.forceRefresh();
  engine.updateEngine();
  EXPECT_EQ(engine.getSceneHierarchy()->getNoInstances(), 0u);
  EXPECT_NE(engine.getSceneHierarchy()->getSceneBVH(), &gone);
  const sr::srSceneHierarchyUpdaterInterface* standard = engine.getStandardUpdater();
  EXPECT_EQ(engine.getSoftwareContext()->updater, standard);
}

TEST_F(EngineFixture, AnUpdaterMadeWhereAGoneOneLivedStartsFromAnEmptyFlatScene) {
  // The storage is reused on purpose: the new updater has the old address.
  std::optional<CountingUpdater> slot;
  const qzGenericBVH bvh;
  slot.emplace();
  slot->fill = true;
  slot->bvh = &bvh;
  engine.editSoftwareContext()->updater = &*slot;
  tick();
  ASSERT_EQ(engine.getSceneHierarchy()->getNoInstances(), 1u);
  // Destroying and rebuilding inside the optional puts the new updater at the same address, so
  // comparing pointers cannot tell the two apart.
  slot.reset();
  slot.emplace();
  engine.editSoftwareContext()->updater = &*slot;
  engine.forceRefresh();
  tick();
  EXPECT_EQ(slot->calls, 1);
  EXPECT_EQ(slot->instancesSeen, 0u) << "nothing of the destroyed updater's flat scene is left";
  // The new updater sets no BVH, so any pointer found here would be left over from the destroyed
  // one.
  EXPECT_EQ(engine.getSceneHierarchy()->getSceneBVH(), nullptr);
  engine.editSoftwareContext()->updater = nullptr;
}

TEST_F(EngineFixture, GhostHierarchySetterKeepsTheContextValid) {
  // The engine takes ownership in the setter, which is why the test does not delete the object.
  auto* replacement = new sr::srSceneHierarchy();
  engine.setGhostSceneHierarchy(replacement);
  EXPECT_EQ(engine.getSoftwareContext()->ghostSceneHierarchy, replacement);
  // The frame on hand was made with the former hierarchy, so it no longer counts as valid and has
  // to be drawn again.
  EXPECT_FALSE(engine.isFrameValid());
  tick();

  // Handing back the one it already owns must not destroy it.
  engine.setGhostSceneHierarchy(replacement);
  EXPECT_EQ(engine.getGhostSceneHierarchy(), replacement);
  // Reads from the object after it was handed over a second time, which would touch freed memory
  // if the setter had deleted it first.
  EXPECT_EQ(replacement->getNoInstances(), 0u);
  tick();
}

namespace {

struct CutPlaneCollector : qzSoftwareCutPlaneSceneUpdate {
  // Collects under root as a changed scene would.
  void collect(qzSoftwareRenderingContext& context, qzSpatial* root) {
    // The update does its work only when this flag is raised, and it lowers the flag afterwards,
    // so each collection has to raise it again.
    context.cutPlanesChanged = true;
    updateCutPlanes(&context, root);
  }
};

std::vector<std::uint32_t> sizesOf(const qzSoftwareRenderingContext& c) {
  // Without groups the pointer is null, which becomes an empty list here; otherwise noGroups gives
  // the length.
  return c.groupSizes ? std::vector<std::uint32_t>(c.groupSizes, c.groupSizes + c.noGroups)
                      : std::vector<std::uint32_t>();
}

} // namespace

TEST(SoftwareRendererCutPlanes, GroupsAndSkippedPlanes) {
  qzSoftwareRendererEngine engine;
  qzSoftwareRenderingContext& context = *engine.editSoftwareContext();
  CutPlaneCollector collector;
  qzCutPlaneManager manager;
  qzPointer<qzNode> root = new qzNode();

  collector.collect(context, root);
  EXPECT_EQ(context.noPlanes, 0u);
  EXPECT_EQ(context.noGroups, 0u);
  // With no planes both arrays are null pointers, so readers have to go by the counts.
  EXPECT_EQ(context.clipPlanes, nullptr);
  EXPECT_EQ(context.groupSizes, nullptr);

  // Traversal order: grouped, ungrouped, grouped.
  qzPointer<qzCutPlane> a = manager.createCutplane(), b = manager.createCutplane(), c = manager.createCutplane();
  root->attachChild(a);
  root->attachChild(b);
  root->attachChild(c);
  collector.collect(context, root);
  // A plane that belongs to no group forms a group of its own with size 1.
  EXPECT_EQ(sizesOf(context), (std::vector<std::uint32_t>{1, 1, 1}));
  const std::uint32_t group = manager.groupCutPlanes({a, c});
  ASSERT_NE(group, 0u);
  collector.collect(context, root);
  EXPECT_EQ(context.noPlanes, 3u);
  EXPECT_EQ(context.noGroups, 2u);
  // The ungrouped plane comes first although a is visited before it, so the order of planes in the
  // context differs from traversal order. The mask check below confirms that entry 0 is b.
  EXPECT_EQ(sizesOf(context), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(context.planeMasks[0], b->getCutPlaneId());
  EXPECT_FALSE(context.cutPlanesChanged);

  // A disabled plane and one under an always-culled node are not collected.
  b->setCutPlaneEnabled(false);
  qzPointer<qzNode> hidden = new qzNode();
  hidden->setCullingMode(qzSpatial::CULL_ALWAYS);
  qzPointer<qzCutPlane> d = manager.createCutplane();
  hidden->attachChild(d);
  root->attachChild(hidden);
  collector.collect(context, root);
  // The planes left are a and c, which form one group of two. The cut plane d hangs below the
  // culled node and is not reached.
  EXPECT_EQ(context.noPlanes, 2u);
  EXPECT_EQ(sizesOf(context), (std::vector<std::uint32_t>{2}));

  // The root of the traversal is collected whatever its culling mode.
  d->setCullingMode(qzSpatial::CULL_ALWAYS);
  collector.collect(context, d);
  EXPECT_EQ(context.noPlanes, 1u);
  EXPECT_EQ(context.planeMasks[0], d->getCutPlaneId());

  // Without the flag, the former collection stays.
  context.cutPlanesChanged = false;
  collector.updateCutPlanes(&context, root);
  // Collecting from root would have given 2 planes. The count of 1 from the collection under d
  // shows that the call left everything as it was.
  EXPECT_EQ(context.noPlanes, 1u);
}

namespace {

// After 25 ticks the series is complete, so nothing redraws and values written into the buffers
// stay there for the test to read.
struct ConvergedEngine : EngineFixture {
  ConvergedEngine() {
    for (int i = 0; i < 25; ++i) tick();
  }
  qzSoftwareRenderingContext& context() { return *engine.editSoftwareContext(); }
};

} // namespace

TEST_F(ConvergedEngine, PicksFromTheDrawBuffer) {
  sr::srDrawBuffer& buffer = *context().drawBuffer;
  ASSERT_EQ(buffer.getScreenWidth(), 6u);
  // Pixel (5, 3) of the single 128-pixel tile: Morton code 0b011011.
  const std::uint32_t word = 27;
  buffer.editIdentifierChannel()[word] = 42;
  // The channel holds reciprocal distances, so a stored 4 is a distance of 0.25 under perspective.
  buffer.editDepthChannel()[word] = 4.0f;
  // 2047 is the zero point of each 12-bit field, so both channels decode to 0. In world space the
  // normal then points against the camera's viewing direction, whichever way the camera is turned.
  buffer.editNormalChannel()[word] = 2047u << 12 | 2047u; // (0, 0, -1) in camera space

  float depth = 0.0f;
  Wm4::Vector3<float> normal;
  EXPECT_EQ(engine.pickObjectId(5, 3, &depth, &normal), 42u);
  EXPECT_FLOAT_EQ(depth, 0.25f);
  const Wm4::Vector3<float> d = context().camera->GetDVector();
  EXPECT_NEAR(normal.X(), -d.X(), 1e-6f);
  EXPECT_NEAR(normal.Y(), -d.Y(), 1e-6f);
  EXPECT_NEAR(normal.Z(), -d.Z(), 1e-6f);

  qzCamera* camera = cameraNode->editCamera(false, false);
  // Picking has to convert depth according to the projection: the same stored 4 that gave 0.25
  // under perspective gives 1.25 with this orthographic frustum.
  camera->setPerspective(false);
  camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 11.0f);
  EXPECT_EQ(engine.pickObjectId(5, 3, &depth), 42u);
  EXPECT_FLOAT_EQ(depth, 0.25f * 5.0f);

  // Nothing was drawn at this pixel, so the identifier is 0 and the depth infinite. That differs
  // from the all-ones answer for points outside: x = 6 and y = 5 are the first values past the
  // edges.
  EXPECT_EQ(engine.pickObjectId(0, 0, &depth), 0u);
  EXPECT_EQ(depth, std::numeric_limits<float>::infinity());
  EXPECT_EQ(engine.pickObjectId(6, 0), 0xFFFFFFFFu);
  EXPECT_EQ(engine.pickObjectId(0, 5), 0xFFFFFFFFu);
  EXPECT_EQ(engine.pickObject(0, 0), nullptr);
}

TEST_F(ConvergedEngine, ScreenShotUnpremultipliesBottomRowFirst) {
  sr::srColorBuffer& frame = *context().accumulatedFrame;
  auto* words = reinterpret_cast<std::uint32_t*>(frame.editData());
  // Each opaque word carries its own index in the blue byte, so a pixel in the image tells which
  // frame pixel it came from.
  for (std::uint32_t i = 0; i < 30; ++i) words[i] = 0xFF000000u | i;
  // Alpha is 128 and red 64, so red becomes 64 * 255 / 128 = 127.5, cut to 127; green 32 and blue
  // 16 give 63 and 31 in the same way.
  words[0] = 0x80402010u; // top row, first pixel
  // Alpha 0 would mean dividing by zero. Such a pixel has to come out as four zero bytes, whatever
  // colour it carries.
  words[1] = 0x00FFFFFFu;

  // A null pointer asks for a new image, which then belongs to the caller and is deleted below.
  qzImage* image = nullptr;
  ASSERT_TRUE(engine.screenShot(image));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetFormat(), qzImage::IT_RGBA8888);
  // Rows are reversed: the offset of 4 rows by 6 pixels by 4 bytes reaches the last image row,
  // which is the first row of the frame.
  const unsigned char* bottom = image->GetData() + 4 * 6 * 4; // image row 4 = frame row 0
  EXPECT_EQ(std::vector<int>(bottom, bottom + 8), (std::vector<int>{127, 63, 31, 128, 0, 0, 0, 0}));
  const unsigned char* top = image->GetData(); // frame row 4, first word 24
  EXPECT_EQ(std::vector<int>(top, top + 4), (std::vector<int>{0, 0, 24, 255}));

  qzImage* reused = image;
  ASSERT_TRUE(engine.screenShot(image));
  // An image that already has the right size is filled again in place, so pointers to it stay
  // good.
  EXPECT_EQ(image, reused);

  // This one is 2 by 2. It is brought to the frame's size as the same object, so the caller's
  // pointer can still be deleted.
  auto* other = new qzImage(qzImage::IT_RGBA8888, 2, 2, new unsigned char[16], "other");
  ASSERT_TRUE(engine.screenShot(other));
  EXPECT_EQ(other->GetBound(0), 6);
  EXPECT_EQ(other->GetBound(1), 5);
  delete other;
  delete image;

  // An image of the right size whose pixels were released gets new ones.
  auto* released = new qzImage(qzImage::IT_RGBA8888, 6, 5, nullptr, "released");
  ASSERT_TRUE(engine.screenShot(released));
  ASSERT_NE(released->GetData(), nullptr);
  EXPECT_EQ(std::vector<int>(released->GetData(), released->GetData() + 4), (std::vector<int>{0, 0, 24, 255}));
  delete released;
}

TEST_F(ConvergedEngine, RenderToImageAndRepaintHandOverTheFinishedFrame) {
  const int runs = updater.calls;
  // The pixels are allocated by the call and are the caller's to free, with delete[].
  unsigned char* out = nullptr;
  ASSERT_TRUE(engine.renderToImageARGB32(out));
  // The finished frame is copied out without another pipeline run. Unlike the screen shot it keeps
  // premultiplied colours and row order, so its 120 bytes equal the frame.
  EXPECT_EQ(updater.calls, runs);
  const sr::srColorBuffer& frame = *context().accumulatedFrame;
  EXPECT_EQ(std::memcmp(out, frame.getData(), 6 * 5 * 4), 0);
  delete[] out;

  engine.restorePreviousFrame();
  ASSERT_EQ(view.words.size(), 30u);
  EXPECT_EQ(std::memcmp(view.words.data(), frame.getData(), 30 * 4), 0);
}

TEST_F(EngineFixture, FirstFrameShowsThePremultipliedBackground) {
  // Alpha 0.5 is 127, or 7F. Premultiplied, red is 0.5 * 0.5 * 255, cut to 63 or 3F, and green is
  // 1 * 0.5 * 255, cut to 7F. The ghost layer keeps red at 7F and green at FF.
  engine.setBackgroundColor(Wm4::ColorRGBA(0.5f, 1.0f, 0.0f, 0.5f));
  tick();
  ASSERT_EQ(view.words.size(), 30u);
  for (std::uint32_t w : view.words) ASSERT_EQ(w, 0x7F3F7F00u);
  // The ghost layer's colour is cleared without premultiplying.
  const auto* ghost = reinterpret_cast<const std::uint32_t*>(
      engine.getSoftwareContext()->ghostDrawBuffer->getColorBuffer().getData());
  EXPECT_EQ(ghost[0], 0x7F7FFF00u);
}

TEST_F(EngineFixture, GhostSwapExchangesPointersOnlyWithAGhostScene) {
  tick();
  qzSoftwareRenderingContext& c = *engine.editSoftwareContext();
  // A pass object of the test's own is run by hand, so the state after a single swap can be seen;
  // a full frame swaps twice.
  qzPointer<qzSoftwareRendererPassSwapGhostBuffers> swap = new qzSoftwareRendererPassSwapGhostBuffers("standard");
  swap->setCurrentContext(&c);
  float* mainDepth = c.drawBuffer->editDepthChannel();
  float* ghostDepth = c.ghostDrawBuffer->editDepthChannel();
  unsigned char* mainColor = c.drawBuffer->editColorBuffer().editData();
  std::uint32_t* ids = c.drawBuffer->editIdentifierChannel();
  sr::srSceneHierarchy* mainScene = c.sceneHierarchy;
  swap->run();
  EXPECT_EQ(c.drawBuffer->editDepthChannel(), ghostDepth);
  EXPECT_EQ(c.ghostDrawBuffer->editColorBuffer().editData(), mainColor);
  // Depth, colour and the flat scene change places, but the identifiers stay with the main buffer.
  EXPECT_EQ(c.drawBuffer->editIdentifierChannel(), ids);
  EXPECT_EQ(c.ghostSceneHierarchy, mainScene);
  // The swap is its own inverse, which is what lets the pipeline use one pass object for both
  // directions.
  swap->run();
  EXPECT_EQ(c.drawBuffer->editDepthChannel(), mainDepth);
  EXPECT_EQ(c.sceneHierarchy, mainScene);

  // Without a ghost scene the pass must do nothing, or the main scene would be exchanged for null.
  engine.setGhostSceneHierarchy(nullptr);
  EXPECT_EQ(c.ghostSceneHierarchy, nullptr);
  swap->run();
  EXPECT_EQ(c.drawBuffer->editDepthChannel(), mainDepth);
}

TEST_F(EngineFixture, WithoutAccumulationAGrownViewLeavesTheHiddenFrameAlone) {
  tick();
  qzSoftwareRenderingContext& c = *engine.editSoftwareContext();
  ASSERT_EQ(c.accumulatedFrame->getBufferWidth(), 6u);
  // The accumulated frame has room for just 30 words. The grown view has 64 * 40 = 2560, so
  // averaging into it would write far past its end.
  std::vector<std::uint32_t> before(30);
  std::memcpy(before.data(), c.accumulatedFrame->getData(), 30 * 4);

  // The accumulated frame keeps its size when it is not shown; the averaging
  // must not write a larger frame into it.
  c.useAccumulation = false;
  engine.setBackgroundColor(Wm4::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
  engine.resizeContext({64, 40});
  engine.setViewport({0, 0}, {64, 40});
  tick();
  // The second tick has a nonzero frame index, so a following frame of the series is covered as
  // well as the first.
  tick();
  EXPECT_EQ(view.width, 64u);
  ASSERT_EQ(view.words.size(), 64u * 40u);
  EXPECT_EQ(view.words[0], 0xFFFF0000u);
  EXPECT_EQ(c.accumulatedFrame->getBufferWidth(), 6u);
  EXPECT_EQ(std::memcmp(before.data(), c.accumulatedFrame->getData(), 30 * 4), 0);
  EXPECT_EQ(c.frameIndex, 2u);
}

TEST_F(ConvergedEngine, PickingAfterTheCameraNodeIsReplacedUsesTheDrawnCamera) {
  qzCamera* drawn = cameraNode->editCamera(false, false);
  drawn->setPerspective(false);
  drawn->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 11.0f);
  // The value is written to word 0, which is pixel (0, 0), the one picked below.
  context().drawBuffer->editDepthChannel()[0] = 4.0f;

  // The former node and its camera go away before the next frame is drawn;
  // the buffers still hold what that camera saw.
  cameraNode = new qzCameraNode(new qzCamera());
  engine.setCameraNode(cameraNode);
  float depth = 0.0f;
  Wm4::Vector3<float> normal;
  engine.pickObjectId(0, 0, &depth, &normal);
  // 1.25 comes from the orthographic camera of the drawn frame. A new default camera is a
  // perspective one and would give 0.25.
  EXPECT_FLOAT_EQ(depth, 0.25f * 5.0f);
}

namespace {

struct PickOne : sr::srGhostGeometrySelector {
  // Geometry is matched by address, so exactly one object can be the ghost, and with a null
  // pointer none is.
  bool isGhostGeometry(const qzGeometry& geometry) override { return &geometry == ghost; }
  const qzGeometry* ghost = nullptr;
};

// z is the height of the square, whose sides are 2 units long. The corners run counter-clockwise
// as seen from +z, which agrees with the normals.
qzGeometry* facingSquare(float z) {
  std::vector<Wm4::Vector3<float>> positions = {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}};
  auto* vertices = qztest::vertexBuffer(positions, {.normals = true});
  for (int i = 0; i < 4; ++i) vertices->Normal3(i) = Wm4::Vector3<float>(0, 0, 1);
  return new qzGeometry(vertices, qztest::indexBuffer({0, 1, 2, 0, 2, 3}));
}

/// The camera 4 units up the z axis, looking down it.
void lookDownZ(qzCameraNode& node) {
  qzCamera* camera = node.editCamera(true, true);
  camera->SetFrame(Wm4::Vector3<float>(0, 0, 4), Wm4::Vector3<float>(0, 0, -1), Wm4::Vector3<float>(0, 1, 0),
                   Wm4::Vector3<float>(1, 0, 0));
  // The ratio 6 / 5 fits the fixture's 6 by 5 view and also the 48 by 40 one used further down.
  // The matrices depend on frame and frustum, so they are updated last.
  camera->SetFrustum(40.0f, 6.0f / 5.0f, 0.5f, 20.0f);
  camera->updateMatrices();
}

} // namespace

TEST_F(EngineFixture, DrawsTheSceneAndPicksItsSurfaces) {
  // The engine's own updater flattens the scene graph.
  engine.editSoftwareContext()->updater = nullptr;
  qzPointer<qzGeometry> square = facingSquare(0.0f);
  scene->attachChild(square.get());
  lookDownZ(*cameraNode);
  engine.forceRefresh();
  tick();

  float depth = 0.0f;
  Wm4::Vector3<float> normal;
  // Pixel (3, 2) is next to the centre of the 6 by 5 view and falls well inside the square. Both
  // special identifiers, background and no answer, are ruled out before the object is looked up.
  const std::uint32_t id = engine.pickObjectId(3, 2, &depth, &normal);
  ASSERT_NE(id, 0u);
  ASSERT_NE(id, 0xFFFFFFFFu);
  EXPECT_EQ(engine.pickObject(3, 2), square.get());
  EXPECT_NEAR(depth, 4.0f, 1e-3f);
  // Facing the camera: the world normal is +z.
  EXPECT_NEAR(normal.Z(), 1.0f, 1e-2f);
}

TEST_F(EngineFixture, DrawsAndPicksWhatLiesBelowAMillionLevels) {
  // The flattening, the lights, the cut planes and the lines each walk the
  // whole chain.
  engine.editSoftwareContext()->updater = nullptr;
  // At this depth a traversal that called itself once per level would use up the stack, so each of
  // the walks has to manage without recursion.
  qz::qzNode* bottom = qztest::appendChain(scene, qztest::kDeepChainLevels);
  qzPointer<qzGeometry> square = facingSquare(0.0f);
  bottom->attachChild(square.get());
  bottom->attachChild(new qz::qzLightNode(new qz::qzLight(qz::qzLight::LT_DIRECTIONAL)));
  qzCutPlaneManager manager;
  qzCutPlane* plane = manager.createCutplane();
  // The plane is moved far away from the square, so it can be counted in the context without
  // cutting off what the pick has to find.
  plane->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(100.0f, 0.0f, 0.0f));
  bottom->attachChild(plane);
  auto* line = new qz::qzLine(2, 2, false);
  line->setVertexPosition(0, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
  line->setVertexPosition(1, Wm4::Vector3<float>(0.1f, 0.0f, 0.0f));
  line->setIndex(0, 0);
  line->setIndex(1, 1);
  bottom->attachChild(line);
  lookDownZ(*cameraNode);
  engine.forceRefresh();
  tick();
  EXPECT_EQ(engine.getSoftwareContext()->noPlanes, 1u);
  EXPECT_EQ(engine.pickObject(3, 2), square.get());
}

/// A solid square and, one unit nearer the camera, a ghost one, drawn by the
/// engine's own updater.
struct GhostFixture : EngineFixture {
  // The three members below have their initial values before this body runs, so ghost can already
  // be handed to the selector here.
  GhostFixture() {
    engine.editSoftwareContext()->updater = nullptr;
    engine.setGhostGeometrySelector(&selector);
    selector.ghost = ghost.get();
    scene->attachChild(solid.get());
    scene->attachChild(ghost.get());
    lookDownZ(*cameraNode);
  }
  // The engine sits in the base class and outlives selector, so its pointer has to be cleared
  // before the selector is destroyed.
  ~GhostFixture() override { engine.setGhostGeometrySelector(nullptr); }

  PickOne selector;
  qzPointer<qzGeometry> solid = facingSquare(0.0f), ghost = facingSquare(1.0f);
};

TEST_F(GhostFixture, GhostLayerIsDrawnIntoItsOwnDepth) {
  engine.forceRefresh();
  tick();
  engine.setGhostGeometrySelector(nullptr);

  const qzSoftwareRenderingContext& c = *engine.getSoftwareContext();
  const std::uint32_t word = c.drawBuffer->getPixelIndex(3, 2);
  // The reciprocals give the distances from the camera at z = 4: 4 to the solid square at 0 and 3
  // to the ghost at 1. Both use one word index, because the buffers share their layout.
  EXPECT_NEAR(1.0f / c.drawBuffer->getDepthChannel()[word], 4.0f, 1e-3f);
  EXPECT_NEAR(1.0f / c.ghostDrawBuffer->getDepthChannel()[word], 3.0f, 1e-3f);
  // The ghost is nearer and covers the same pixel, yet picking finds the solid square, because the
  // ghost layer does not replace the main identifiers.
  EXPECT_EQ(engine.pickObject(3, 2), solid.get());
}

TEST_F(GhostFixture, TheGhostBufferFollowsTheTileSizeOfTheMainBuffer) {
  engine.resizeContext({300, 200});
  engine.setViewport({0, 0}, {300, 200});
  const qzSoftwareRenderingContext& c = *engine.getSoftwareContext();
  // The sizes go down, up and down again, so the ghost buffer has to follow changes both ways.
  // Only the main buffer is set; the next frame must bring the other into line before the swap
  // mixes their arrays.
  for (const std::uint32_t size : {16u, 64u, 8u}) {
    SCOPED_TRACE(size);
    c.drawBuffer->setTilePixelSize(size);
    engine.forceRefresh();
    tick();
    EXPECT_EQ(c.ghostDrawBuffer->getTilePixelSize(), size);
    EXPECT_EQ(c.ghostDrawBuffer->getNoTileHierarchies(), c.drawBuffer->getNoTileHierarchies());
    EXPECT_EQ(c.ghostDrawBuffer->getWidth(), c.drawBuffer->getWidth());
    EXPECT_EQ(engine.pickObject(150, 100), solid.get());
  }
}

namespace {

/// An engine of its own over a scene it shares, as each view of one scene
/// has; drawn by the engine's own updater.
struct SharingEngine {
  SharingEngine(qzScene* scene, qzCameraNode* cameraNode) {
    // Flags 0 leave out contouring and the ghost layer, so only the basic passes run.
    engine.initializeDefaultPipeline(0);
    engine.setScene(scene);
    engine.setCameraNode(cameraNode);
    engine.resizeContext({48, 40});
    engine.setViewport({0, 0}, {48, 40});
    engine.setCoreNumber(2);
    // No view presents the frames: every tick draws.
    engine.setComputeFrameOnlyIfPreviousWasConsumed(false);
  }
  /// One tick (which cleans the scene's flags), then the drawn frame.
  std::vector<unsigned char> draw() {
    engine.updateEngine();
    const sr::srColorBuffer& frame = *engine.getSoftwareContext()->currentFrame;
    // The bytes are copied, so the result stays the same when a later tick draws over the frame.
    // Pointers cannot become byte elements, so the braces select the constructor that takes a
    // range.
    return {frame.getData(), frame.getData() + std::size_t(frame.getBufferWidth()) * frame.getBufferHeight() * 4};
  }
  qzSoftwareRendererEngine engine;
};

qzLine* lineAcross(float y) {
  auto* line = new qzLine(2, 2, false);
  // The line is wider than the square, which ends at 1, and lies half a unit in front of it, so
  // the square does not hide it.
  line->setVertexPosition(0, Wm4::Vector3<float>(-2.0f, y, 0.5f));
  line->setVertexPosition(1, Wm4::Vector3<float>(2.0f, y, 0.5f));
  line->setIndex(0, 0);
  line->setIndex(1, 1);
  line->setColor(Wm4::ColorRGBA(1.0f, 0.2f, 0.1f, 1.0f));
  line->setWidth(2.0f);
  return line;
}

/// A square facing the camera and one more object, the scene's flags as
/// they were left once the object was attached.
qzPointer<qzScene> squareAnd(qzSpatial* object) {
  qzPointer<qzScene> scene = new qzScene();
  scene->attachChild(facingSquare(0.0f));
  scene->attachChild(object);
  return scene;
}

} // namespace

// The first engine's tick cleans the scene's flags; an engine made over the
// scene afterwards must still draw what the scene holds, byte for byte as
// the first drew it.
TEST(SoftwareRendererSharedScene, AnEngineMadeOverADrawnSceneDrawsItAsTheFirstDid) {
  qzCutPlaneManager manager;
  qzCutPlane* plane = manager.createCutplane();
  plane->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(0.3f, 0.0f, 0.0f));
  struct Case {
    const char* what;
    qzSpatial* object;
    std::uint32_t planes;
  } cases[] = {{"a line", lineAcross(0.25f), 0}, {"a cut plane", plane, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qzPointer<qzScene> scene = squareAnd(c.object);
    qzPointer<qzCameraNode> cameraNode = new qzCameraNode(new qzCamera());
    lookDownZ(*cameraNode);
    // Both engines exist before either draws, but second gets its first tick only after first has
    // cleared the flags.
    SharingEngine first(scene, cameraNode), second(scene, cameraNode);
    const std::vector<unsigned char> drawn = first.draw();
    // This secures the premise: with no flag left, second has to notice by itself that it has not
    // yet read this scene.
    ASSERT_EQ(scene->getDirtinessFlags(), 0u);
    EXPECT_TRUE(second.draw() == drawn);
    EXPECT_EQ(second.engine.getSoftwareContext()->noPlanes, c.planes);
  }
}

// A scene set in place of another, already drawn elsewhere, brings its own
// lines and drops those of the scene before.
TEST(SoftwareRendererSharedScene, ASceneSetInPlaceOfAnotherBringsItsOwnLines) {
  qzPointer<qzCameraNode> cameraNode = new qzCameraNode(new qzCamera());
  lookDownZ(*cameraNode);
  qzPointer<qzScene> before = squareAnd(lineAcross(0.5f)), after = squareAnd(lineAcross(-0.5f));
  SharingEngine moved(before, cameraNode), other(after, cameraNode);
  // One draw each clears the flags of both scenes, so after carries no sign of change when it is
  // handed to moved.
  const std::vector<unsigned char> first = moved.draw(), wanted = other.draw();
  // If the two lines gave the same picture, the final comparison would prove nothing.
  ASSERT_FALSE(first == wanted);
  moved.engine.setScene(after);
  // Equality excludes two errors at once: the old line at 0.5 still showing, and the new one at
  // -0.5 missing.
  EXPECT_TRUE(moved.draw() == wanted);
  moved.engine.setScene(nullptr);
}
