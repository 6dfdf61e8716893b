// The display's screenshot passes, scene analyzer and debug panel over a
// started plug-in with the deferred engine; builds are written into a
// temporary folder with the streamed-geometry tests' helpers.
#include "SchedulingTestSupport.h"
#include "SquareGeometry.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/DebugMonitorWidget.h>
#include <LumerisPlugin/ScreenshotAction.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/kv3DWidget.h>
#include <LumerisPlugin/OcclusionGhostPass.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/OcclusionOpaquePass.h>
#include <LumerisPlugin/SceneGraphAnalyzer.h>
#include <LumerisPlugin/ScreenshotMetaPass.h>
#include <LumerisPlugin/ScreenshotOcclusionResultsPass.h>
#include <LumerisPlugin/ScreenshotStateBuffer.h>
#include <LumerisPlugin/VisualStateTablePostProcess.h>
#include <LumerisPlugin/VisualStateUpdater.h>

#include <KalKernel/AnalyseContext.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalScreenShotListener.h>
#include <KalKernel/qzDMRenderer.h>

#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofPriorityAndStateList.h>
#include <LiveGenGraphics/ofRequestContentProcessedVisibilityInfo.h>

#include <qzRendering/TextureReference.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzSceneGraph/qzResourceController.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSelectionCube.h>
#include <qzSystem/qzStampGenerator.h>

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPushButton>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumerisplugintest::StartedViewer;
using kv::ScreenshotStateBuffer;
using schedtest::VisiblerSpec;

struct DeferredViewer : StartedViewer {
  DeferredViewer() : StartedViewer(false, QVariantMap{{"engine", "deferred"}}) {}
  kv::client::KevraneDisplay* display() const { return plugin->editKevraneDisplay(); }
  qz::qzEngineInterface* engine() const { return viewer.getDMRenderer()->getEngine(); }
  kal::qzDMIApplication* application() const { return &plugin->getApplication(); }
  kv::client::ScreenshotAction* screenshotAction() const {
    return dynamic_cast<kv::client::ScreenshotAction*>(
        application()->getActionManager()->getActionByName("ScreenshotAction"));
  }
  of::ofVisualStateTable& table() const { return *display()->editVisualStateUpdater()->getTable(); }
};

// A build of the given unit whose local cache holds only a visiblers file.
struct VisiblersBuild {
  VisiblersBuild(const std::string& unit, const std::vector<VisiblerSpec>& visiblers) {
    of::ofBuildProperties properties;
    properties.initFromJson(R"({"buildid":"b","projectid":"p","compressionlevel":"Lzma","unit":")" + unit + "\"}");
    dmu = of::ofDMUInfo({}, of::ofDMUInfo::GDL_Undefined, "7.0", "", 0, {}, properties, temp.path(), temp.path(),
                        {}, {});
    std::filesystem::create_directories(dmu.getBuildLocalCacheFolderUtf8());
    if (!visiblers.empty())
      EXPECT_TRUE(schedtest::writeVisiblers(dmu.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed",
                                            properties.getCompressionMethod(), visiblers));
  }
  qztest::ScopedTempDir temp;
  of::ofDMUInfo dmu;
};

qz::qzCamera EyeAlongX(float x, float far = 1000.0f) {
  qz::qzCamera camera;
  camera.SetFrame({x, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
  camera.SetFrustum(60.0f, 1.0f, 1.0f, far);
  return camera;
}

TEST(LumerisDisplayAnalyzer, DefaultNearIsTwoCentimetresInTheBuildUnit) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::SceneGraphAnalyzer* analyzer = v.display()->getSceneGraphAnalyzer();
  ASSERT_NE(analyzer, nullptr);
  const std::vector<VisiblerSpec> one{{{5, 0, 0}, 1, {1}}};
  const struct {
    const char* unit;
    float nearValue;
  } cases[] = {{"millimeter", 20.0f}, {"meter", 0.02f}, {"inch", float(2.0 * (10.0 / 25.4))}, {"centimeter", 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    VisiblersBuild build(c.unit, one);
    qztest::LogCapture log;
    EXPECT_TRUE(analyzer->onNewDMU(build.dmu));
    EXPECT_FLOAT_EQ(analyzer->getDefaultNearValue(), c.nearValue);
    EXPECT_EQ(analyzer->getVisiblerBoxes().size(), 1u);
    EXPECT_EQ(log.count("Fail to load visiblers BB, visibility pass will not work"), 0);
  }
  VisiblersBuild missing("millimeter", {});
  qztest::LogCapture log;
  EXPECT_FALSE(analyzer->onNewDMU(missing.dmu));
  EXPECT_EQ(log.count("Fail to load visiblers BB, visibility pass will not work"), 1);
  EXPECT_TRUE(analyzer->getVisiblerBoxes().empty());
}

TEST(LumerisDisplayAnalyzer, VisiblerBoxesAndLinesSetNearAndFar) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::SceneGraphAnalyzer* analyzer = v.display()->getSceneGraphAnalyzer();
  // In view 40 to 60 along x; behind the eye; around the eye.
  VisiblersBuild build("millimeter", {{{50, 0, 0}, 10, {1}}, {{-300, 0, 0}, 10, {2}}, {{0, 0, 0}, 5, {3}}});
  ASSERT_TRUE(analyzer->onNewDMU(build.dmu));
  kal::AnalyseContext* context = analyzer->editContext();
  const qz::qzCamera outside = EyeAlongX(-20.0f);
  analyzer->computeBBox(context, &outside);
  EXPECT_FLOAT_EQ(context->mNear, 15.0f); // the box around the origin, 5 in front of it
  EXPECT_FLOAT_EQ(context->mFar, 80.0f);
  // Inside a visible box: near 0, so the kernel falls back to the default.
  const qz::qzCamera inside = EyeAlongX(1.0f);
  analyzer->computeBBox(context, &inside);
  EXPECT_EQ(context->mNear, 0.0f);
  EXPECT_FLOAT_EQ(context->mFar, 59.0f);
  // Boxes with an infinite or NaN value (a damaged file) set neither.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  VisiblersBuild damaged("millimeter", {{{50, 0, 0}, 10, {1}}, {{30, 0, 0}, inf, {2}}, {{nan, 0, 0}, 5, {3}},
                                        {{inf, 0, 0}, 5, {4}}});
  ASSERT_TRUE(analyzer->onNewDMU(damaged.dmu));
  analyzer->computeBBox(context, &outside);
  EXPECT_FLOAT_EQ(context->mNear, 60.0f);
  EXPECT_FLOAT_EQ(context->mFar, 80.0f);
  ASSERT_TRUE(analyzer->onNewDMU(build.dmu));
  // Without a manager only the loaded scene and lines count.
  analyzer->setOcclusionManager(nullptr);
  auto* line = new qz::qzLine(2, 2, false);
  line->editWorldBound().setCenter({200, 0, 0});
  line->editWorldBound().setBoxExtent({1, 1, 1});
  v.engine()->getScene()->attachChild(line);
  analyzer->computeBBox(context, &outside);
  EXPECT_NEAR(context->mNear, 220.0f - std::sqrt(3.0f), 1e-3f);
  EXPECT_NEAR(context->mFar, 220.0f + std::sqrt(3.0f), 1e-3f);
  line->forceIgnore(true, false, false);
  analyzer->computeBBox(context, &outside);
  EXPECT_GT(context->mNear, context->mFar); // nothing gathered
  v.engine()->getScene()->removeChild(line);
  analyzer->setOcclusionManager(v.display()->editOcclusionManager());
}

TEST(LumerisDisplayAnalyzer, XRayListsTheVisibleVisiblersAroundTheEyeAndPublishesChangesOnly) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.display();
  kv::client::SceneGraphAnalyzer* analyzer = display->getSceneGraphAnalyzer();
  kv::OcclusionManager* manager = display->editOcclusionManager();
  // The X-ray sphere: the eye, radius far / 50 = 20.
  VisiblersBuild build("millimeter",
                       {{{5, 0, 0}, 1, {1, 2}}, {{500, 0, 0}, 1, {3}}, {{0, 10, 0}, 1, {4, 2}}, {{0, 0, 8}, 1, {7}}});
  ASSERT_TRUE(analyzer->onNewDMU(build.dmu));
  const qz::qzCamera camera = EyeAlongX(0.0f);
  const auto frame = [&] {
    display->updateController(nullptr);
    EXPECT_TRUE(display->isDisplayUpToDate());
    analyzer->computeBBox(analyzer->editContext(), &camera);
  };
  analyzer->setXRayEnabled(true);
  manager->setManualVisibility({2, 0, 1});
  frame();
  EXPECT_EQ(analyzer->getXRayVisiblers(), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(analyzer->getXRayGeometryIds().getList(kv::BuildSource), (std::vector<std::uint32_t>{1, 2, 4}));
  EXPECT_FALSE(display->isDisplayUpToDate());
  // The same set in another order: no second publication.
  manager->setManualVisibility({1, 2, 0});
  frame();
  EXPECT_TRUE(display->isDisplayUpToDate());
  manager->setManualVisibility({3, 0});
  frame();
  EXPECT_EQ(analyzer->getXRayGeometryIds().getList(kv::BuildSource), (std::vector<std::uint32_t>{1, 2, 7}));
  EXPECT_FALSE(display->isDisplayUpToDate());
  display->updateController(nullptr);
  analyzer->setXRayEnabled(false);
  EXPECT_TRUE(analyzer->getXRayGeometryIds().empty(kv::BuildSource));
  EXPECT_FALSE(display->isDisplayUpToDate());
  manager->setManualVisibility({});
}

// The results pass alone in a compiled pipeline with the tile's variables.
struct ResultsPassFixture {
  explicit ResultsPassFixture(DeferredViewer& viewer) : pass(new kv::ScreenshotOcclusionResultsPass("t", viewer.application())) {
    pipeline.declareGlobalVariable("StateBuffer", "StateBuffer", &buffer, nullptr);
    pipeline.declareGlobalVariable("NewTile", "bool", &newTile, nullptr);
    pipeline.declareGlobalVariable("TileCamera", "qz::qzCamera", &tileCamera, nullptr);
    pipeline.declareGlobalVariable("OcclusionManager", "kvOcclusionManager", viewer.display()->editOcclusionManager(),
                                   nullptr);
    pipeline.declareGlobalVariable("JobStartStamp", "JobStartStamp", &start, nullptr);
    qz::qzGenericPassPipeline::Configuration configuration("t", "");
    configuration.pushPass(pass);
    pipeline.addConfiguration(configuration, false);
    qz::qzGenericPassPipelineCompileContext context;
    compiled = pipeline.validateConfiguration(pipeline.editConfiguration("t"), &context);
  }
  // The first frame of a tile begun now with the camera at x.
  void beginTile(float x) {
    schedtest::lookAlongX(tileCamera, x);
    start = stamps.generateStamp();
    newTile = true;
    pass->updateTile(ofLoader::Visibility());
    newTile = false;
  }
  ofLoader::Visibility visibility(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& entries) {
    ofLoader::Visibility v;
    tileCamera.copyCameraInfoTo(v.mCamera);
    v.mStamp = stamps.generateStamp();
    for (const auto& [visibler, flags] : entries) {
      ofLoader::VisibilityInfo info;
      info.mVisiblerId = visibler;
      if (flags & 1) info.mFlags |= ofLoader::Opaque;
      if (flags & 2) info.mFlags |= ofLoader::Ghost;
      v.mInfos.push_back(info);
    }
    return v;
  }
  std::vector<std::uint8_t> bytes() const {
    return std::vector<std::uint8_t>(buffer.getBytes(), buffer.getBytes() + buffer.getLength());
  }
  ScreenshotStateBuffer buffer;
  bool newTile = true;
  qz::qzCamera tileCamera;
  qz::Stamp start = qz::Stamp::Invalid();
  qz::StampGenerator stamps;
  kv::ScreenshotOcclusionResultsPass* pass;
  qz::qzGenericPassPipeline pipeline;
  bool compiled = false;
};

TEST(LumerisDisplayScreenshot, TheResultsPassMarksWhatTheTileNeeds) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  // Visibler 0 holds 1 and 2, visibler 1 holds 3, visibler 2 (reached only
  // as cut below) holds 4 and 5.
  schedtest::Build build({1, 1, 2, 2, 3}, 3, {{{5, 0, 0}, 1, {1, 2}}, {{6, 0, 0}, 1, {3}}, {{7, 0, 0}, 1, {4, 5}}});
  ResultsPassFixture f(v);
  ASSERT_TRUE(f.compiled);
  f.pass->onNewDMU(build.dmu, build.cache);
  ASSERT_EQ(f.pass->getGeometryCount(), 5u);
  of::ofVisualStateTable& table = v.table();
  table.initializeVisualStateTable(5);
  table.updateStateForAll(0xFF, 0x00);
  table.setState({2}, 0x04);        // ghost
  table.setState({3}, 0x01 | 0x08); // hidden
  table.setState({5}, 0x80);        // not cut
  const std::uint8_t cut = 0x02;

  struct Case {
    bool ghost;
    std::vector<std::uint8_t> expected; // ids 0 to 5
    std::vector<std::uint32_t> tileBit;
  };
  const Case cases[] = {
      {false, {0, 0x0D, 0, 0, 0, 0x0C}, {5}},
      {true, {0, 0x01, 0x0C, 0, 0, 0}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ghost ? "ghost" : "opaque");
    f.pass->setGhostMode(c.ghost);
    f.beginTile(0.0f);
    EXPECT_EQ(f.bytes(), std::vector<std::uint8_t>(6, 0));
    // 1 is drawn already, 50 lies past the buffer.
    const std::uint32_t drawn[] = {1, 50};
    f.pass->onDrawInstances(drawn, 2, false);
    f.pass->updateTile(f.visibility({{0, 1}, {1, 1}, {2, cut}}));
    EXPECT_EQ(f.bytes(), c.expected);
    for (std::uint32_t id = 1; id <= 5; ++id) {
      const bool marked = std::find(c.tileBit.begin(), c.tileBit.end(), id) != c.tileBit.end();
      EXPECT_EQ((table.getState(id) & 0x10) != 0, marked) << "id " << id;
    }
  }

  // A visibility made with another camera or not after the tile's start
  // marks nothing.
  f.pass->setGhostMode(false);
  f.beginTile(0.0f);
  ofLoader::Visibility other = f.visibility({{0, 1}});
  schedtest::lookAlongX(other.mCamera, 3.0f);
  f.pass->updateTile(other);
  ofLoader::Visibility old = f.visibility({{0, 1}});
  old.mStamp = f.start;
  f.pass->updateTile(old);
  EXPECT_EQ(f.bytes(), std::vector<std::uint8_t>(6, 0));

  // Within a tile the set may shrink; growing again cancels the screenshot.
  kv::client::ScreenshotAction* action = v.screenshotAction();
  ASSERT_NE(action, nullptr);
  qztest::LogCapture log;
  f.pass->updateTile(f.visibility({{0, 1}, {1, 1}}));
  f.pass->updateTile(f.visibility({{0, 1}}));
  EXPECT_EQ(f.buffer.getState(1), 0x0C);
  EXPECT_FALSE(action->isCancelRequested());
  f.pass->updateTile(f.visibility({{0, 1}, {2, 1}}));
  EXPECT_EQ(log.count("Screenshot internal error : visibility inconsistency"), 1);
  EXPECT_TRUE(action->isCancelRequested());
  QCoreApplication::processEvents();
  EXPECT_FALSE(action->isCancelRequested());

  // A second, larger build: the next tile's buffer follows it.
  schedtest::Build larger({1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, {{{5, 0, 0}, 1, {9}}});
  f.pass->onNewDMU(larger.dmu, larger.cache);
  table.initializeVisualStateTable(9);
  f.beginTile(0.0f);
  EXPECT_EQ(f.buffer.getLength(), 10u);
  f.pass->updateTile(f.visibility({{0, 1}}));
  EXPECT_EQ(f.buffer.getState(9), 0x0C);
}

// Records what the kernel tells; writes no result file.
struct Listener : kal::kalScreenShotListener {
  void onScreenshotStarted(const std::string&, int count) override { jobs = count; }
  void onScreenshotProgress(const std::string&, int, int) override {}
  void onScreenshotComputed(const std::string&, std::set<kal::BaseId>&) override {}
  int jobs = 0;
};

kv::client::ScreenshotMetaPass* ScreenshotPass(DeferredViewer& v) {
  const qz::qzGenericPassPipeline::Configuration* shot = v.engine()->getPipeline()->getConfiguration("Screenshot");
  return shot && !shot->getPasses().empty() ? dynamic_cast<kv::client::ScreenshotMetaPass*>(shot->getPasses()[0])
                                            : nullptr;
}

TEST(LumerisDisplayScreenshot, ModesSwitchTheStepsAndTheFillPasses) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::ScreenshotMetaPass* shot = ScreenshotPass(v);
  ASSERT_NE(shot, nullptr);
  {
    qz::qzGenericPassPipelineCompileContext context;
    qz::qzGenericPassPipeline* pipeline = v.engine()->getPipeline();
    EXPECT_TRUE(pipeline->validateConfiguration(pipeline->editConfiguration("Screenshot"), &context)) << context.mLog;
  }
  const auto& steps = shot->getSubPipeline()->getConfiguration("ScreenshotSwitchingPipe")->getPasses();
  ASSERT_EQ(steps.size(), 4u);
  const auto& fill = dynamic_cast<qz::qzGenericMetaPass*>(steps[0])->getSubPipeline()->getConfigurations()[0].getPasses();
  auto find = [&](auto* typed) {
    for (qz::qzGenericPass* pass : fill)
      if (auto* found = dynamic_cast<decltype(typed)>(pass)) return found;
    return decltype(typed)(nullptr);
  };
  auto* results = find((kv::ScreenshotOcclusionResultsPass*)nullptr);
  auto* opaque = find((kv::OcclusionOpaquePass*)nullptr);
  auto* ghost = find((kv::OcclusionGhostPass*)nullptr);
  ASSERT_TRUE(results && opaque && ghost);
  kv::OcclusionManager* manager = v.display()->editOcclusionManager();
  struct Case {
    int mode;
    bool steps[4];
    bool opaqueTest, ghostTest;
  };
  const Case cases[] = {
      {0, {true, false, false, false}, true, false}, {1, {false, true, false, false}, true, false},
      {2, {true, false, false, false}, false, true}, {3, {false, false, true, false}, false, true},
      {4, {false, false, false, true}, false, true}, {5, {false, false, false, true}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    shot->setScreenshotMode(c.mode);
    EXPECT_EQ(shot->getScreenshotMode(), c.mode);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(steps[i]->isEnabled(), c.steps[i]) << "step " << i;
    // Modes 1, 3, 4 and 5 leave the fill step as the last visibility mode set it.
    EXPECT_EQ(opaque->isEnabled(), c.opaqueTest);
    EXPECT_EQ(ghost->isEnabled(), c.ghostTest);
    EXPECT_EQ(results->isGhostMode(), c.ghostTest);
    EXPECT_EQ(manager->getTestFlags(), ofLoader::VisibilityTestFlags::FromBooleans(c.opaqueTest, c.ghostTest));
  }
}

TEST(LumerisDisplayScreenshot, AScreenshotRaisesTheBudgetsAndGivesThemBack) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::ScreenshotMetaPass* shot = ScreenshotPass(v);
  ASSERT_NE(shot, nullptr);
  ofLoader::ResourceRequestClient* client = kv::client::ScreenshotMetaPass::FindRequestClient(v.application());
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client, v.display()->editOFResourceRequestClient());
  kv::OcclusionManager* manager = v.display()->editOcclusionManager();
  const auto triangles = [&] {
    std::uint64_t t = 0, g = 0, d = 0;
    float f = 0, m = 0;
    client->getLoadingParameters(t, g, f, m, d);
    return t;
  };
  const std::uint64_t before = triangles();
  ASSERT_NE(before, kv::client::ScreenshotMetaPass::kScreenshotTriangleBudget);
  ASSERT_EQ(manager->getUpdateDelay(), 1000u);

  qztest::ScopedTempDir folder;
  Listener listener;
  const qz::qzCamera camera = EyeAlongX(0.0f);
  float fov = 0;
  // 1600 x 1200 at supersampling 2: two tiles by two.
  ASSERT_TRUE(shot->prepareForNewScreenShotUtf8(folder.path() + "/shot.png", 1600, 1200, &camera, &listener, false,
                                                qz::qzCamera::CONSTANT_VERTICAL_FOV, false, true,
                                                kal::kalScreenshotFrustumSplitter::SSAA_2X, fov));
  EXPECT_EQ(listener.jobs, 4);
  std::set<std::pair<int, int>> tiles;
  for (const kal::kalScreenshotJob& job : shot->getSplitter().getJobs()) tiles.insert({job.column, job.row});
  EXPECT_EQ(tiles, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(triangles(), kv::client::ScreenshotMetaPass::kScreenshotTriangleBudget);
  EXPECT_EQ(manager->getUpdateDelay(), 0u);
  std::vector<kv::client::FX::VisualStateTablePostProcess*> posts;
  for (qz::qzGenericPass* step : shot->getSubPipeline()->getConfiguration("ScreenshotSwitchingPipe")->getPasses())
    for (const auto& configuration : dynamic_cast<qz::qzGenericMetaPass*>(step)->getSubPipeline()->getConfigurations())
      for (qz::qzGenericPass* pass : configuration.getPasses())
        if (auto* post = dynamic_cast<kv::client::FX::VisualStateTablePostProcess*>(pass)) posts.push_back(post);
  ASSERT_FALSE(posts.empty());
  for (auto* post : posts) EXPECT_FLOAT_EQ(post->getOutlineWidthPx(), 2.0f);

  shot->onScreenshotDone(true);
  EXPECT_EQ(triangles(), before);
  EXPECT_EQ(manager->getUpdateDelay(), 1000u);
  EXPECT_EQ(manager->getTestFlags(), ofLoader::VisibilityTestFlags::FromBooleans(true, true));
  // A second end gives nothing back twice.
  manager->setUpdateDelay(7);
  shot->onScreenshotDone(true);
  EXPECT_EQ(manager->getUpdateDelay(), 7u);
  // A screenshot the kernel refuses (no listener) leaves nothing raised.
  EXPECT_FALSE(shot->prepareForNewScreenShotUtf8(folder.path() + "/shot.png", 1600, 1200, &camera, nullptr, false,
                                                 qz::qzCamera::CONSTANT_VERTICAL_FOV, false, true,
                                                 kal::kalScreenshotFrustumSplitter::SSAA_2X, fov));
  EXPECT_EQ(manager->getUpdateDelay(), 7u);
  EXPECT_EQ(triangles(), before);
  // A screenshot started over one that never ended (cancelled) saves the
  // user's values, not the raised ones.
  for (int started = 0; started < 2; ++started)
    ASSERT_TRUE(shot->prepareForNewScreenShotUtf8(folder.path() + "/shot.png", 801, 601, &camera, &listener, false,
                                                  qz::qzCamera::CONSTANT_VERTICAL_FOV, false, true,
                                                  kal::kalScreenshotFrustumSplitter::SSAA_NONE, fov));
  EXPECT_EQ(manager->getUpdateDelay(), 0u);
  for (auto* post : posts) EXPECT_FLOAT_EQ(post->getOutlineWidthPx(), 1.0f);
  shot->onScreenshotDone(true);
  EXPECT_EQ(manager->getUpdateDelay(), 7u);
  EXPECT_EQ(triangles(), before);
}

// The tile operation of a meta pass of its own (no switching sub-pipeline:
// the steps draw nothing and no geometry is ever needed).
struct TileProbe : kv::client::ScreenshotMetaPass {
  explicit TileProbe(kal::qzDMIApplication* application) : kv::client::ScreenshotMetaPass("probe", application) {}
  using kv::client::ScreenshotMetaPass::onJobBegin;
  using kv::client::ScreenshotMetaPass::renderTile;
};

TEST(LumerisDisplayScreenshot, ATileWaitsForTheLoaderAndATileWithoutLoaderIsCancelled) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  qz::qzPointer<TileProbe> probe(new TileProbe(v.application()));
  probe->onJobBegin();
  ASSERT_TRUE(probe->getTileStartStamp().isValid());
  qz::qzOpenGLPassRenderingContext context;
  qz::TextureReference colour, ids;
  // Nothing missing, but the loader has processed nothing for this tile:
  // not complete, frame after frame.
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(probe->renderTile(context, colour, ids));
  EXPECT_EQ(probe->getScreenshotMode(), kv::client::ScreenshotMetaPass::OpaqueVisibility);
  ofLoader::ResourceRequestClient* client = kv::client::ScreenshotMetaPass::FindRequestClient(v.application());
  ASSERT_NE(client, nullptr);
  ofLoader::RequestContentProcessedVisibilityInfo processed(probe->getTileStartStamp());
  client->setLastProcessedInfo(processed);
  EXPECT_FALSE(probe->renderTile(context, colour, ids));

  // Without a streamed-geometry client nothing could ever load the tile.
  kv::client::ScreenshotAction* action = v.screenshotAction();
  qz::qzResourceController* resources = v.display()->getResourceController();
  v.engine()->removeController(resources);
  EXPECT_EQ(kv::client::ScreenshotMetaPass::FindRequestClient(v.application()), nullptr);
  qztest::LogCapture log;
  EXPECT_FALSE(probe->renderTile(context, colour, ids));
  EXPECT_FALSE(probe->renderTile(context, colour, ids));
  v.engine()->installController(resources);
  int critical = 0;
  for (const auto& line : log.lines()) critical += line.type == qz::CRITICAL;
  EXPECT_EQ(critical, 1);
  EXPECT_TRUE(action->isCancelRequested());
  QCoreApplication::processEvents();
  EXPECT_FALSE(action->isCancelRequested());
}

// A tile whose geometry the loader has processed for a visibility after the
// tile's start completes in the call, all steps at once: a resource
// controller of its own serves a request client fed by a stand-in producer.
TEST(LumerisDisplayScreenshot, AnUpToDateTileCompletesInOneCall) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::kv3DWidget* view = v.plugin->editKevraneWidget()->get3DWidget();
  ASSERT_NE(view, nullptr);
  view->makeCurrent();
  qz::qzEngineInterface* engine = v.engine();
  qz::qzResourceController* displayResources = v.display()->getResourceController();
  engine->removeController(displayResources);
  schedtest::TestProducer producer;
  qz::qzMultithreadTemplateHolder<std::string> token;
  auto* client = new ofLoader::ResourceRequestClient(engine, token, v.display()->editOFGeometryManager(), &producer,
                                                     nullptr);
  auto resources = std::make_unique<qz::qzResourceController>(engine, 1u);
  resources->startProcessing({client});
  engine->installController(resources.get());
  ASSERT_EQ(kv::client::ScreenshotMetaPass::FindRequestClient(v.application()), client);

  qz::qzPointer<TileProbe> probe(new TileProbe(v.application()));
  probe->onJobBegin();
  qz::qzOpenGLPassRenderingContext context;
  context.setContextSize(Wm4::Vector2<int>(16, 16));
  context.setViewport(Wm4::Vector2<int>(16, 16), false, Wm4::Vector2<int>(0, 0));
  qz::TextureReference colour, ids;
  const auto deliver = [&](bool upToDate) {
    producer.visibility.mStamp = engine->generateStamp();
    probe->getTileCamera().copyCameraInfoTo(producer.visibility.mCamera);
    producer.fresh = true;
    client->mainthread_retrieveData(engine);
    ofLoader::RequestContentProcessedVisibilityInfo processed(producer.visibility.mStamp);
    probe->getTileCamera().copyCameraInfoTo(processed.mCamera);
    client->setLastProcessedInfo(processed);
    if (!upToDate) {
      // A newer visibility that the loader has not processed yet.
      producer.visibility.mStamp = engine->generateStamp();
      producer.fresh = true;
      client->mainthread_retrieveData(engine);
    }
  };
  deliver(false);
  EXPECT_FALSE(probe->renderTile(context, colour, ids));
  EXPECT_EQ(probe->getScreenshotMode(), kv::client::ScreenshotMetaPass::OpaqueVisibility);
  deliver(true);
  EXPECT_TRUE(probe->renderTile(context, colour, ids));
  EXPECT_EQ(probe->getScreenshotMode(), kv::client::ScreenshotMetaPass::TileDone);
  EXPECT_TRUE(colour.isValid());

  engine->removeController(resources.get());
  resources->endProcessing();
  resources.reset();
  engine->installController(displayResources);
}

// The loader chooses what to load from the display's visual states: a
// geometry that a screenshot tile needs reaches the loader's copy as
// force-loaded, and one shown normally as plain. The loader is switched
// off so that its scheduler never maps the copy while the test reads it.
TEST(LumerisDisplayScreenshot, TheLoaderReceivesTheDisplaysVisualStates) {
  schedtest::Build build({1, 1}, 1, {{{1.5f, 0.5f, 0.5f}, 0.5f, {1}}, {{2.5f, 0.5f, 0.5f}, 0.5f, {2}}});
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.display();
  ofLoader::ResourceRequestClient* client = display->editOFResourceRequestClient();
  ASSERT_NE(client, nullptr);
  client->setEnable(false);
  display->setDMU(build.cache, build.dmu, ofLoader::GeometricDataRetrieverSettings());
  // The build's tables, the state copy's among them, made here.
  ASSERT_NE(client->getDataRetriever(true), nullptr);
  for (int k = 0; k < 5; ++k) {
    v.engine()->updateEngine();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  v.table().resetStateForAll(of::ST_HIDE_STATE_VALUE | of::ST_FORCE_UNLOAD);
  display->editVisualStateUpdater()->setOcclusionState(1, true);
  v.engine()->updateEngine();
  const ofLoader::MappedStateRecord mapped = client->getBWList().map();
  ASSERT_GE(mapped.mCount, 3u);
  EXPECT_EQ(mapped.mStates[1] & 0x60, 32) << "force-loaded";
  EXPECT_EQ(mapped.mStates[2] & 0x70, 16) << "plain";
}

// One frame of the viewer with the loader telling that it has processed
// the tile's latest visibility, as it tells when it has nothing to load.
void FrameWithTheLoaderUpToDate(DeferredViewer& v, kv::client::ScreenshotMetaPass& shot,
                                ofLoader::ResourceRequestClient& client) {
  ofLoader::RequestContentProcessedVisibilityInfo processed(v.display()->editOcclusionManager()->getVisibility().mStamp);
  shot.getTileCamera().copyCameraInfoTo(processed.mCamera);
  client.setLastProcessedInfo(processed);
  v.engine()->updateEngine();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// An HD screenshot of `camera` over `background` through the action, taken
// frame after frame (two minutes at most): whether it ended once, after one
// start, neither cancelled nor failed, over how many tiles, and the picture.
struct HdShot {
  bool ended = false;
  bool clean = false;
  int tiles = 0;
  QImage picture;
};
HdShot TakeHdShot(kv::client::ScreenshotAction& action, const QString& path, int width, int height,
                  const qz::qzCamera& camera, const QColor& background, const std::function<void()>& frame) {
  action.setScreenshotParameters(width, height, QString(), {path, path}, false, &camera, true,
                                 Wm4::ColorRGBA(background.redF(), background.greenF(), background.blueF(), 1.0f),
                                 QByteArray(), false);
  QSignalSpy finished(&action, &kv::client::ScreenshotAction::screenshotFinished);
  QSignalSpy started(&action, &kv::client::ScreenshotAction::screenshotStarted);
  action.activate(QAction::Trigger);
  QElapsedTimer clock;
  clock.start();
  while (finished.isEmpty() && clock.elapsed() < 120000) frame();
  HdShot shot;
  shot.ended = finished.count() == 1 && started.count() == 1;
  if (!shot.ended) return shot;
  shot.clean = !finished.at(0).at(0).toBool() && !finished.at(0).at(1).toBool();
  shot.tiles = started.at(0).at(1).toInt();
  shot.picture = QImage(path);
  return shot;
}

bool IsBackground(const QImage& picture, const QColor& background, int x, int y) {
  const QColor c = picture.pixelColor(x, y);
  return std::abs(c.red() - background.red()) <= 3 && std::abs(c.green() - background.green()) <= 3 &&
         std::abs(c.blue() - background.blue()) <= 3;
}

// The tiles of an HD screenshot each draw their own part of the view: a
// strip of four unit squares across the middle of the picture, over all
// the tiles' columns and both their rows, with background above and below.
// The geometry is placed as the loader's finalized requests place it; the
// loader itself is switched off and told each frame that it has processed
// the tile's latest visibility.
TEST(LumerisDisplayScreenshot, EachTileOfAnHdScreenshotDrawsItsOwnPartOfTheView) {
  // Square i over [i, i + 1] x [0, 1] in the plane z = 0.5, alone in its
  // visibler.
  std::vector<VisiblerSpec> visiblers;
  for (std::uint32_t i = 1; i <= 4; ++i) visiblers.push_back({{float(i) + 0.5f, 0.5f, 0.5f}, 0.5f, {i}});
  schedtest::Build build({1, 1, 1, 1}, 1, visiblers);
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.display();
  ofLoader::ResourceRequestClient* client = kv::client::ScreenshotMetaPass::FindRequestClient(v.application());
  ASSERT_NE(client, nullptr);
  client->setEnable(false);
  display->setDMU(build.cache, build.dmu, ofLoader::GeometricDataRetrieverSettings());
  display->editOFGeometryManager()->setDMU(build.cache, build.dmu, false);
  displaytest::loadSquare(*display->editOFGeometryManager(), 0.f, 1.f, 0.5f, {1, 2, 3, 4}, {1.f, 2.f, 3.f, 4.f});
  kv::client::ScreenshotAction* action = v.screenshotAction();
  ASSERT_NE(action, nullptr);
  kv::client::ScreenshotMetaPass* shot = ScreenshotPass(v);
  ASSERT_NE(shot, nullptr);
  kv::client::kv3DWidget* view = v.plugin->editKevraneWidget()->get3DWidget();
  ASSERT_NE(view, nullptr);
  view->makeCurrent();
  const auto frame = [&] { FrameWithTheLoaderUpToDate(v, *shot, *client); };
  // This viewer has no session whose filters show the parts: they are
  // shown here, once its first frames have run.
  for (int k = 0; k < 10; ++k) frame();
  v.table().resetStateForAll(of::ST_HIDE_STATE_VALUE | of::ST_FORCE_UNLOAD);

  qztest::ScopedTempDir folder;
  const int width = 700, height = 500;
  const QColor background(40, 160, 90);
  // Above the middle of the strip, looking down -z, 5.5 from its plane.
  qz::qzCamera camera;
  camera.SetFrame({3.0f, 0.5f, 6.0f}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0});
  camera.SetFrustum(60.0f, float(width) / float(height), 1.0f, 100.0f);
  qztest::LogCapture log;
  const HdShot hd = TakeHdShot(*action, QString::fromStdString(folder.path() + "/hd.png"), width, height, camera,
                               background, frame);
  ASSERT_TRUE(hd.ended) << "the tiles never completed";
  EXPECT_TRUE(hd.clean);
  EXPECT_GT(hd.tiles, 2) << "several tiles";
  EXPECT_EQ(log.count("the camera is not consistent"), 0);
  ASSERT_EQ(hd.picture.size(), QSize(width, height));
  // The strip covers x = 1 to 5 of the half width of 4.45 around x = 3
  // (pixels 193 to 507) and y = 0 to 1 of the half height of 3.18 around
  // y = 0.5 (pixels 211 to 289).
  for (const int x : {220, 300, 350, 400, 480}) {
    EXPECT_FALSE(IsBackground(hd.picture, background, x, 230)) << x;
    EXPECT_FALSE(IsBackground(hd.picture, background, x, 270)) << x;
    EXPECT_TRUE(IsBackground(hd.picture, background, x, 100)) << x;
    EXPECT_TRUE(IsBackground(hd.picture, background, x, 400)) << x;
  }
  for (const int x : {20, 150, 550, 680}) EXPECT_TRUE(IsBackground(hd.picture, background, x, 250)) << x;
}

// The deferred display hands its screenshot pass and analyzer to the
// plug-in's action: an HD screenshot is rendered in tiles by that pass and
// assembled by the screenshot program at the size asked, and with the
// display finalized the action falls back to grabbing the view. Nothing is
// streamed: the loader is told each frame that it has processed the latest
// visibility, as it tells when it has nothing to load.
TEST(LumerisDisplayScreenshot, TheDisplaysPipelineTakesTheHdScreenshotsOfTheAction) {
  // Two visiblers behind the screenshot's eye: every tile finds the same
  // empty visible set.
  VisiblersBuild build("millimeter", {{{-300, 0, 0}, 10, {1}}, {{-300, 60, 0}, 10, {2}}});
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  ASSERT_TRUE(v.display()->editOcclusionManager()->newDMU(&build.dmu));
  kv::client::ScreenshotAction* action = v.screenshotAction();
  ASSERT_NE(action, nullptr);
  kv::client::ScreenshotMetaPass* shot = ScreenshotPass(v);
  ASSERT_NE(shot, nullptr);
  ofLoader::ResourceRequestClient* client = kv::client::ScreenshotMetaPass::FindRequestClient(v.application());
  ASSERT_NE(client, nullptr);
  kv::client::kv3DWidget* view = v.plugin->editKevraneWidget()->get3DWidget();
  ASSERT_NE(view, nullptr);
  view->makeCurrent();

  qztest::ScopedTempDir folder;
  const QString path = QString::fromStdString(folder.path() + "/hd.png");
  // Larger than one tile at the supersampling of HD screenshots.
  const int width = 700, height = 500;
  const QColor background(40, 160, 90);
  const qz::qzCamera camera = EyeAlongX(0.0f);
  qztest::LogCapture log;
  const HdShot hd =
      TakeHdShot(*action, path, width, height, camera, background, [&] { FrameWithTheLoaderUpToDate(v, *shot, *client); });
  ASSERT_TRUE(hd.ended) << "the tiles were rendered by the display's pass";
  EXPECT_EQ(log.count("Screenshot HD is only supported by hardware renderer"), 0);
  EXPECT_GT(hd.tiles, 1) << "more than one tile";
  EXPECT_TRUE(hd.clean);
  EXPECT_EQ(hd.picture.size(), QSize(width, height));
  // Nothing was streamed: the picture is the background asked for, across
  // every tile.
  int off = 0;
  for (int y = 0; y < hd.picture.height(); y += 7)
    for (int x = 0; x < hd.picture.width(); x += 7) off += !IsBackground(hd.picture, background, x, y);
  EXPECT_EQ(off, 0);
  EXPECT_FALSE(std::filesystem::exists(path.toStdString() + ".tmp")) << "the tiles are cleared away";

  // The passes go with the finalized display; the action no longer holds them.
  v.display()->finalizeDisplay();
  const QString quick = QString::fromStdString(folder.path() + "/quick.png");
  action->setScreenshotParameters(width, height, QString(), {quick, quick}, false, &camera, false,
                                  Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), QByteArray(), false);
  QSignalSpy finished(action, &kv::client::ScreenshotAction::screenshotFinished);
  action->activate(QAction::Trigger);
  EXPECT_TRUE(finished.count() > 0 || finished.wait(60000));
  EXPECT_EQ(log.count("Screenshot HD is only supported by hardware renderer"), 1);
}

TEST(LumerisDisplayDebug, ThePanelShowsTheFrustumAndTheManualVisiblers) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  qz::qzScene* scene = v.engine()->getScene();
  kv::client::DebugMonitorWidget panel(v.application());
  QPushButton* frustum = panel.getCaptureFrustumButton();
  const int children = scene->getNbChildren();
  QMetaObject::invokeMethod(frustum, "pressed");
  ASSERT_NE(panel.getFrustumNode(), nullptr);
  EXPECT_EQ(frustum->text(), QStringLiteral("Hide frustum"));
  EXPECT_EQ(panel.getFrustumNode()->getNbChildren(), 12);
  EXPECT_EQ(scene->getNbChildren(), children + 1);
  QMetaObject::invokeMethod(frustum, "pressed");
  EXPECT_EQ(panel.getFrustumNode(), nullptr);
  EXPECT_EQ(frustum->text(), QStringLiteral("Capture and display frustum"));
  EXPECT_EQ(scene->getNbChildren(), children);

  kv::OcclusionManager* manager = v.display()->editOcclusionManager();
  VisiblersBuild build("millimeter", {{{5, 0, 0}, 1, {1}}, {{6, 7, 8}, 2, {2}}});
  ASSERT_TRUE(manager->newDMU(&build.dmu));
  panel.getDisplayManualVisiblersBox()->setChecked(true);
  qztest::LogCapture log;
  panel.getVisiblerListEdit()->setText(QStringLiteral("1, -4, 9"));
  QMetaObject::invokeMethod(panel.getVisiblerListEdit(), "editingFinished");
  EXPECT_EQ(log.count("Invalid manual visiblers"), 1);
  qz::qzNode* boxes = panel.getManualVisiblersNode();
  ASSERT_NE(boxes, nullptr);
  ASSERT_EQ(boxes->getNbChildren(), 2);
  auto* cube = dynamic_cast<qz::qzSelectionCube*>(boxes->getChild(0));
  ASSERT_NE(cube, nullptr);
  EXPECT_FLOAT_EQ(cube->getLocalTransform().GetTranslate().Y(), 7.0f);
  EXPECT_FLOAT_EQ(cube->getLocalTransform().GetScale().X(), 2.0f);
  // Visibler 9 has no box: all zeros.
  EXPECT_FLOAT_EQ(dynamic_cast<qz::qzSpatial*>(boxes->getChild(1))->getLocalTransform().GetScale().X(), 0.0f);
  EXPECT_EQ(manager->getMode(), kv::OcclusionManager::DepthBuffer);
  panel.getUseManualVisiblersBox()->setChecked(true);
  EXPECT_EQ(manager->getMode(), kv::OcclusionManager::Manual);
  ASSERT_EQ(manager->getVisibility().mInfos.size(), 2u);
  EXPECT_EQ(manager->getVisibility().mInfos[0].mVisiblerId, 1u);
  EXPECT_EQ(manager->getVisibility().mInfos[1].mVisiblerId, 9u);
  panel.getUseManualVisiblersBox()->setChecked(false);
  EXPECT_EQ(manager->getMode(), kv::OcclusionManager::DepthBuffer);
  panel.getDisplayManualVisiblersBox()->setChecked(false);
  EXPECT_EQ(panel.getManualVisiblersNode(), nullptr);
}

} // namespace
