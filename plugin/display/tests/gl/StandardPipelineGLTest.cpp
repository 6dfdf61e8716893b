// The display's assembled "standard" pipeline drawing a streamed build on
// the viewer's deferred engine: the display builds its passes and
// controllers, the build's tables are read by the real geometric cache and
// its geometry arrives through the loader's requests.

#include <LumerisPlugin/BlendPass.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/VisualStateUpdater.h>

#include "DeferredEngineFixture.h"
#include "GraphicsTestSupport.h"
#include "QzTestSupport.h"
#include "SquareGeometry.h"

#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <TaskCore/IdVectors.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {


class StandardPipeline : public displaytest::DeferredEngineTest {
protected:
  void TearDown() override {
    // As the viewer's shutdown does: the display's controllers leave the
    // engine before the display goes.
    if (display) display->finalizeDisplay();
    display.reset();
    displaytest::DeferredEngineTest::TearDown();
  }
  /// The display over a build of two quads, as the viewer starts it.
  void startWithTwoQuads() {
    // The catalogue, as the view's first initialisation reads it.
    if (!context->mShaderMgr->get("ofGBufferHighDef"))
      context->mShaderMgr->parseAndAnalyzeXML("./resources/xml/qzDMShaders.xml");
    ASSERT_NE(context->mShaderMgr->get("ofGBufferHighDef"), nullptr);
    display = std::make_unique<kv::client::KevraneDisplay>(&app);
    ASSERT_TRUE(display->instanciateKevranePipeline(nullptr, nullptr, tokens));
    loadTwoQuads();
    if (HasFatalFailure()) return;
    // The view's first frame hands the camera over; the engine does it again
    // only when the camera moves.
    context->setCamera(engine->getCameraNode()->editCamera(false, false));
    engine->setViewport({0, 0}, {kSize, kSize});
  }
  /// The display's build: two quads, from its tables and the loader's
  /// requests.
  void loadTwoQuads() {
    graphicstest::writeBuildTables(temp.path(), {1, 1}, 1);
    ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
    build = graphicstest::buildAt(temp.path());
    display->setDMU(cache, build, settings);
    // What the loader's worker does once it has taken the build.
    display->editOFGeometryManager()->setDMU(cache, build, false);
    // A quad of 2 x 2, instance 1 at x = -1.2 and instance 2 at x = +1.2.
    displaytest::loadSquare(*display->editOFGeometryManager(), -1.f, 1.f, 0.f, {1, 2}, {-1.2f, 1.2f});
    display->editOFGeometryManager()->updateController(context);
  }
  /// A frame and its final image.
  std::vector<std::uint8_t> frame() {
    engine->updateEngine();
    engine->drawOneFrame();
    engine->restorePreviousFrame();
    return readBack<std::uint8_t>("OUT_TEXTURE",
                                  qz::TextureDescriptor(qz::TM_DYNAMIC, kSize, kSize, true, GL_TEXTURE_2D, GL_RGBA8,
                                                        GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0),
                                  GL_RGBA, GL_UNSIGNED_BYTE, 4);
  }

  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  of::ofDMUInfo build;
  ofLoader::GeometricDataRetrieverSettings settings;
  qz::qzMultithreadTemplateHolder<std::string> tokens;
  std::unique_ptr<kv::client::KevraneDisplay> display;
};

TEST_F(StandardPipeline, DrawsAStreamedBuildLitAndShowsTheSelection) {
  startWithTwoQuads();
  if (HasFatalFailure()) return;
  // Screen pixels (y downwards): the middle of each instance and a corner.
  struct Pixel {
    int x, y;
  };
  const Pixel first{23, 32}, second{41, 32}, background{4, 4};
  const auto rgb = [](const std::vector<std::uint8_t>& image, Pixel p) {
    const std::size_t i = (std::size_t(kSize - 1 - p.y) * kSize + std::size_t(p.x)) * 4;
    return std::array<int, 3>{image[i], image[i + 1], image[i + 2]};
  };

  const std::vector<std::uint8_t> plain = frame();
  ASSERT_EQ(display->getHighDefPasses()[0]->getDrawnInstanceCount(), 2u);
  // Lit: the instances are neither the background nor black.
  for (const Pixel p : {first, second}) {
    EXPECT_NE(rgb(plain, p), rgb(plain, background)) << p.x;
    EXPECT_NE(rgb(plain, p), (std::array<int, 3>{0, 0, 0})) << p.x;
  }
  EXPECT_EQ(rgb(plain, first), rgb(plain, second)); // the same material and normal

  // The picker reads the frame's ids.
  struct Pick {
    Pixel at;
    std::uint32_t id;
  };
  for (const Pick& pick : {Pick{first, 1u}, Pick{second, 2u}, Pick{background, 0u}}) {
    kv::tGeometryInstanceId id;
    Wm4::Vector3<float> point;
    display->getScreenPicker()->pickPoint(pick.at.x, pick.at.y, id, point);
    EXPECT_EQ(id.value(), pick.id) << pick.at.x;
  }

  // Selecting the second instance changes its pixels only.
  kv::tGIIDVector selection;
  selection.editList(kv::BuildSource) = {2};
  display->editVisualStateUpdater()->setSelectedState(selection, 0);
  const std::vector<std::uint8_t> selected = frame();
  EXPECT_EQ(rgb(selected, first), rgb(plain, first));
  EXPECT_NE(rgb(selected, second), rgb(plain, second));
  EXPECT_EQ(rgb(selected, background), rgb(plain, background));
}

// The ghost sub-pipeline draws and lights only while a ghost part exists:
// a part that turns ghost changes the image, the same on its first frame as
// on the next, and once no part is ghost the image is the one from before,
// byte for byte, whatever the ghost frames left in the pooled textures.
TEST_F(StandardPipeline, AGhostPartThatGoesLeavesTheImageAsBefore) {
  startWithTwoQuads();
  if (HasFatalFailure()) return;
  const std::vector<std::uint8_t> plain = frame();
  const of::ofFillGBufferHighDefPass* ghostFill = display->getHighDefPasses().back();
  kv::tGIIDVector second;
  second.editList(kv::BuildSource) = {2};
  std::vector<std::uint8_t> firstGhosted;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    display->editVisualStateUpdater()->updateState(second, kv::client::VisualStateUpdater::Ghost,
                                                   kv::client::VisualStateUpdater::KeepMaterial,
                                                   kv::client::VisualStateUpdater::KeepCut);
    // The first ghost frame after frames without one is the one every
    // later ghost frame draws, in either round.
    const std::vector<std::uint8_t> ghosted = frame();
    EXPECT_EQ(ghostFill->getDrawnInstanceCount(), 1u);
    EXPECT_NE(ghosted, plain);
    // The other instance, left of the middle, keeps its pixels: the ghost
    // veils only where it lies in front.
    int changed = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) changed += (i / 4) % kSize < kSize / 2 - 2 && plain[i] != ghosted[i];
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(frame(), ghosted);
    if (round == 0) firstGhosted = ghosted;
    else EXPECT_EQ(ghosted, firstGhosted);
    display->editVisualStateUpdater()->updateState(second, kv::client::VisualStateUpdater::Visible,
                                                   kv::client::VisualStateUpdater::KeepMaterial,
                                                   kv::client::VisualStateUpdater::KeepCut);
    EXPECT_EQ(frame(), plain);
    EXPECT_EQ(frame(), plain); // and on the frames after
  }
}

// Without a ghost part the blend draws its two layers apart; through the
// whole pipeline (the opaque depth as the id pass copies it, the ghost
// sub-pipeline's depth, the passes after the blend) the picture is the one
// the one-draw composition gives, over each background, and a selected
// instance that is not drawn changes nothing.
TEST_F(StandardPipeline, WithoutAGhostPartTheCutDownPassesDrawTheFullPicture) {
  startWithTwoQuads();
  if (HasFatalFailure()) return;
  kv::BlendPass* blend = nullptr;
  if (const auto* standard = engine->getPipeline()->getConfiguration("standard"))
    for (qz::qzGenericPass* pass : standard->getPasses())
      if (auto* found = dynamic_cast<kv::BlendPass*>(pass)) blend = found;
  ASSERT_NE(blend, nullptr);
  bool oneDraw = false;
  blend->setGhostTest([&] { return oneDraw; });
  // As the renderer settings do after a change: the view is drawn again.
  const auto redrawn = [&] {
    engine->getScene()->setDirty(1, false, false);
    return frame();
  };
  frame(); // the occlusion answers of the first frame come a frame later
  struct Row {
    const char* what;
    bool uniform;
    Wm4::ColorRGBA colour;
  };
  for (const Row& row : {Row{"procedural", false, Wm4::ColorRGBA(0, 0, 0, 1)},
                         Row{"uniform", true, Wm4::ColorRGBA(0.2f, 0.7f, 0.4f, 1.0f)},
                         Row{"transparent", true, Wm4::ColorRGBA(0.2f, 0.7f, 0.4f, 0.25f)}}) {
    SCOPED_TRACE(row.what);
    blend->setUniformBackground(row.uniform);
    blend->setBackgroundColor(row.colour);
    oneDraw = false;
    const std::vector<std::uint8_t> apart = redrawn();
    EXPECT_TRUE(blend->drewLayersApart());
    oneDraw = true;
    EXPECT_EQ(redrawn(), apart);
    EXPECT_FALSE(blend->drewLayersApart());
  }

  oneDraw = false;
  kv::tGIIDVector first;
  first.editList(kv::BuildSource) = {1};
  display->editVisualStateUpdater()->updateState(first, kv::client::VisualStateUpdater::Hidden,
                                                 kv::client::VisualStateUpdater::KeepMaterial,
                                                 kv::client::VisualStateUpdater::KeepCut);
  const std::vector<std::uint8_t> hidden = frame();
  display->editVisualStateUpdater()->setSelectedState(first, 0);
  const std::vector<std::uint8_t> selectedHidden = frame();
  ASSERT_TRUE(display->getOfVisualStateTable()->hasSelectedItems());
  EXPECT_EQ(selectedHidden, hidden);
}

// A display that goes without being finalised first (a plug-in failing
// half-way through its start, say) takes its controllers and passes with
// it, whether it had drawn a build or not: the engine keeps drawing frames
// afterwards.
class StandardPipelineDestroyed : public StandardPipeline, public ::testing::WithParamInterface<bool> {};

TEST_P(StandardPipelineDestroyed, WithoutFinalizingLeavesTheEngineRunning) {
  const bool withBuild = GetParam();
  if (!context->mShaderMgr->get("ofGBufferHighDef"))
    context->mShaderMgr->parseAndAnalyzeXML("./resources/xml/qzDMShaders.xml");
  context->setCamera(engine->getCameraNode()->editCamera(false, false));
  engine->setViewport({0, 0}, {kSize, kSize});
  const auto frame = [&] {
    engine->updateEngine();
    engine->drawOneFrame();
    engine->restorePreviousFrame();
  };
  const std::vector<qz::qzGenericControllerInterface*> before = engine->getControllers();
  display = std::make_unique<kv::client::KevraneDisplay>(&app);
  ASSERT_TRUE(display->instanciateKevranePipeline(nullptr, nullptr, tokens));
  if (withBuild) {
    loadTwoQuads();
    if (HasFatalFailure()) return;
  }
  frame();
  if (withBuild) ASSERT_EQ(display->getHighDefPasses()[0]->getDrawnInstanceCount(), 2u);
  display.reset();
  EXPECT_EQ(engine->getControllers(), before);
  frame();
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterABuild, StandardPipelineDestroyed, ::testing::Bool());

// The plug-in reloaded: a new display on the same engine, after the first
// one was finalised and destroyed, draws its build with its own managers.
TEST_F(StandardPipeline, ADisplayMadeAfterAnotherOnTheSameEngineDrawsItsBuild) {
  if (!context->mShaderMgr->get("ofGBufferHighDef"))
    context->mShaderMgr->parseAndAnalyzeXML("./resources/xml/qzDMShaders.xml");
  context->setCamera(engine->getCameraNode()->editCamera(false, false));
  engine->setViewport({0, 0}, {kSize, kSize});
  graphicstest::writeBuildTables(temp.path(), {1, 1}, 1);
  ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
  build = graphicstest::buildAt(temp.path());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    display = std::make_unique<kv::client::KevraneDisplay>(&app);
    ASSERT_TRUE(display->instanciateKevranePipeline(nullptr, nullptr, tokens));
    display->setDMU(cache, build, settings);
    display->editOFGeometryManager()->setDMU(cache, build, false);
    // A quad of 2 x 2, instance 1 at x = -1.2 and instance 2 at x = +1.2.
    displaytest::loadSquare(*display->editOFGeometryManager(), -1.f, 1.f, 0.f, {1, 2}, {-1.2f, 1.2f});
    display->editOFGeometryManager()->updateController(context);
    engine->updateEngine();
    engine->drawOneFrame();
    engine->restorePreviousFrame();
    EXPECT_EQ(display->getHighDefPasses()[0]->getDrawnInstanceCount(), 2u);
    display->finalizeDisplay();
    display.reset();
  }
}

} // namespace
