/*
 * Starts a real viewer with its plug-in for each test that needs one and checks how the display is
 * put together and how it reacts to settings, builds, searches and power status. Most tests go
 * through DeferredViewer, which reaches the display through the plug-in and the engine through the
 * viewer's renderer. They change some state, run a frame by hand with updateController(nullptr),
 * then read getters, signal spies, scene flags or captured log lines. A test asserts ok before it
 * touches the display. Since start-up may leave a recomputation pending, tests that count or
 * compare first bring the display to a known state.
 */
#include "ViewerWithHub.h"

#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/SceneGraphAnalyzer.h>
#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/Selection.h>

#include <KalKernel/qzDMRenderer.h>

#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>
#include <LiveGenGraphics/ofFillGBufferLowDefPass.h>

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzShaderMgr.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericPass.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRC_SchedulerThread.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSceneGraph/qzScene.h>

#include <QSignalSpy>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumerisplugintest::StartedViewer;
using Pipeline = qz::qzGenericPassPipeline;

// Start settings that pick the OpenGL engine; the settings test spells the same entry out because
// it adds a second key to it.
const QVariantMap kDeferred{{"engine", "deferred"}};

// The type names of a configuration's passes, without namespaces.
std::vector<std::string> PassTypes(const Pipeline::Configuration& configuration) {
  // The result keeps the configuration's pass order, so comparing it with a literal vector catches
  // a swapped pass as well as an added or dropped one.
  std::vector<std::string> types;
  for (const qz::qzGenericPass* pass : configuration.getPasses()) {
    const std::string name = pass->getTypeName();
    // Cuts after the last colon: "of::SSAOPass" has it at index 3, so the copy starts at 4 and
    // gives "SSAOPass". A name without a colon is kept whole.
    types.push_back(name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1));
  }
  return types;
}

// Steps from a meta pass into the single configuration of its sub-pipeline. The pass given must be
// a meta pass. The checks are EXPECT because gtest's ASSERT macros need a function returning void.
// The result refers into the pipeline, so it is usable only while the viewer lives.
const Pipeline::Configuration& OnlyConfiguration(const qz::qzGenericPass* pass) {
  const auto* meta = dynamic_cast<const qz::qzGenericMetaPass*>(pass);
  EXPECT_NE(meta, nullptr);
  EXPECT_NE(meta->getSubPipeline(), nullptr);
  EXPECT_EQ(meta->getSubPipeline()->getConfigurations().size(), 1u);
  return meta->getSubPipeline()->getConfigurations().front();
}

// Both accessors look their object up on each call instead of storing it, so they may be used only
// once ok has been checked.
struct DeferredViewer : StartedViewer {
  DeferredViewer() : StartedViewer(false, kDeferred) {}
  kv::client::KevraneDisplay* display() const { return plugin->editKevraneDisplay(); }
  qz::qzEngineInterface* engine() const { return viewer.getDMRenderer()->getEngine(); }
};

TEST(LumerisDisplayAssembly, TheDeferredPipelineInItsOrder) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  ASSERT_NE(v.display(), nullptr);
  Pipeline* pipeline = v.engine()->getPipeline();
  ASSERT_NE(pipeline, nullptr);
  // Fatal on a wrong size, because the next lines index entries 0 and 1 directly.
  ASSERT_EQ(pipeline->getConfigurations().size(), 2u);
  EXPECT_EQ(pipeline->getConfigurations()[0].getName(), "standard");
  EXPECT_EQ(pipeline->getConfigurations()[0].getDescription(), "standard rendering passes");
  EXPECT_EQ(pipeline->getConfigurations()[1].getName(), "Screenshot");
  EXPECT_EQ(pipeline->getActiveConfiguration(), "standard");

  const Pipeline::Configuration& standard = *pipeline->getConfiguration("standard");
  EXPECT_EQ(PassTypes(standard),
            (std::vector<std::string>{"OcclusionResultsPass", "CreateGBufferPass", "RenderingMetaPass", "UnpackIDPass",
                                      "RenderingMetaPass", "OcclusionDownloadPass", "BlendPass", "qz2DPrimitivesPass",
                                      "SmoothAAPass", "AnnotationPass"}));
  for (const qz::qzGenericPass* pass : standard.getPasses()) EXPECT_EQ(pass->getApplicationName(), "mainPipe");
  // Indices 2 and 4 are the two RenderingMetaPass entries in the list just checked, counted from
  // zero: the opaque one comes before UnpackIDPass and the ghost one after it. A pass inserted
  // earlier in the pipeline shifts both indices.
  const Pipeline::Configuration& opaque = OnlyConfiguration(standard.getPasses()[2]);
  EXPECT_EQ(opaque.getName(), "opaqueSub");
  EXPECT_EQ(opaque.getDescription(), "otf3t");
  EXPECT_EQ(PassTypes(opaque), (std::vector<std::string>{"ofFillGBufferHighDefPass", "ofFillGBufferLowDefPass",
                                                         "OcclusionOpaquePass", "ofFillGBufferLowDefPass", "BRDFPass",
                                                         "ofFillGBufferHighDefPass", "VisualStateTablePostProcess",
                                                         "SSAOPass"}));
  // Compared with the opaque list, the ghost one has its own occlusion pass and stops at BRDFPass,
  // without the second high-definition fill, the visual state post-process and SSAO.
  const Pipeline::Configuration& ghost = OnlyConfiguration(standard.getPasses()[4]);
  EXPECT_EQ(ghost.getName(), "subRender");
  EXPECT_EQ(PassTypes(ghost), (std::vector<std::string>{"ofFillGBufferHighDefPass", "ofFillGBufferLowDefPass",
                                                        "OcclusionGhostPass", "ofFillGBufferLowDefPass", "BRDFPass"}));
  for (const auto* configuration : {&opaque, &ghost})
    for (const qz::qzGenericPass* pass : configuration->getPasses()) EXPECT_EQ(pass->getApplicationName(), "SubPipe");

  // The screenshot: one meta pass over the switching pipe and its four steps.
  const Pipeline::Configuration& screenshot = *pipeline->getConfiguration("Screenshot");
  // Fatal, since the first pass is opened right after.
  ASSERT_EQ(screenshot.getPasses().size(), 1u);
  EXPECT_EQ(PassTypes(screenshot), std::vector<std::string>{"ScreenshotMetaPass"});
  const Pipeline::Configuration& switching = OnlyConfiguration(screenshot.getPasses()[0]);
  EXPECT_EQ(switching.getName(), "ScreenshotSwitchingPipe");
  ASSERT_EQ(switching.getPasses().size(), 4u);
  // One row per step: the application name of the sub meta pass, the name of the configuration
  // inside it, and that configuration's pass types in order. In the first three rows the two names
  // differ by "Conf"; in the last they are equal.
  struct Step {
    const char* pass;
    const char* configuration;
    std::vector<std::string> types;
  };
  const Step steps[] = {
      {"ScreenshotConfFillGBuffer", "ScreenshotFillGBuffer",
       {"ScreenshotOcclusionResultsPass", "FillGBufferHighDefPass", "OcclusionOpaquePass", "OcclusionGhostPass",
        "OcclusionDownloadPass"}},
      {"ScreenshotConfOpaqueLightingAndPostProcess", "ScreenshotOpaqueLightingAndPostProcess",
       {"UnpackIDPass", "ScreenshotVisibleLightsPass", "BRDFPass", "VisualStateTablePostProcess", "SSAOPass"}},
      {"ScreenshotConfGhostLightingAndPostProcess", "ScreenshotGhostLightingAndPostProcess",
       {"ScreenshotVisibleLightsPass", "BRDFPass"}},
      {"ScreenshotFinalBlend", "ScreenshotFinalBlend", {"BlendPass", "qz2DPrimitivesPass", "SmoothAAPass",
                                                        "AnnotationPass"}},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    // Names the step in a failure message, which otherwise would show only the shared loop lines.
    SCOPED_TRACE(steps[i].pass);
    EXPECT_EQ(PassTypes(switching)[i], "ScreenshotSubMetaPass");
    EXPECT_EQ(switching.getPasses()[i]->getApplicationName(), steps[i].pass);
    const Pipeline::Configuration& step = OnlyConfiguration(switching.getPasses()[i]);
    EXPECT_EQ(step.getName(), steps[i].configuration);
    EXPECT_EQ(PassTypes(step), steps[i].types);
  }

  // The three globals resolve by name and type to the display's objects.
  const auto& globals = pipeline->editGlobalCompileContext().mGlobalVariables;
  struct Global {
    const char* name;
    const char* type;
    // Null where the test has no address to compare with; then the variable must merely resolve to
    // something that is not null.
    const void* address;
  };
  const Global expected[] = {
      {"ofIsDrawingTransparentItems", "bool", nullptr},
      {"OcclusionManager", "kvOcclusionManager", v.display()->editOcclusionManager()},
      {"AllowPulseHighlight", "bool*", nullptr},
  };
  for (const Global& global : expected) {
    SCOPED_TRACE(global.name);
    void* target = nullptr;
    // A fresh copy of the context for each name, so that one lookup cannot influence the next or
    // alter the pipeline's own context.
    qz::qzGenericPassPipelineCompileContext context = pipeline->editGlobalCompileContext();
    // Both name and type are matched as text, so renaming a C++ type on one side alone breaks the
    // lookup. The address comes back through target.
    EXPECT_TRUE(Pipeline::ResolveInputVariable(global.name, global.type, &target, &context, false));
    EXPECT_NE(target, nullptr);
    if (global.address) {
      EXPECT_EQ(target, global.address);
    }
    EXPECT_EQ(globals.count(global.name), 1u);
  }

  // The names come from the renderer's static shader manager, not from this viewer's pipeline, and
  // are looked up by the keys 1 to 3.
  const auto& lights = qz::qzGLRenderer::GetShaderManager()->getLightShaderNames();
  EXPECT_EQ(lights.at(1), "kvDirectional");
  EXPECT_EQ(lights.at(2), "kvPoint");
  EXPECT_EQ(lights.at(3), "kvSpot");

  // Controllers: picker, analyser, occlusion manager, annotation node.
  ASSERT_NE(v.display()->getScreenPicker(), nullptr);
  EXPECT_EQ(v.display()->getScreenPicker()->getPriority(), 100);
  ASSERT_NE(v.display()->getSceneGraphAnalyzer(), nullptr);
  // Pointer equality matters here and on the next line: display, renderer and analyser must share
  // one analyser and one occlusion manager, not equal copies.
  EXPECT_EQ(v.display()->getSceneGraphAnalyzer()->getOcclusionManager(), v.display()->editOcclusionManager());
  EXPECT_EQ(v.viewer.getDMRenderer()->getSceneGraphAnalyzer(), v.display()->getSceneGraphAnalyzer());
  EXPECT_NE(v.display()->getResourceController(), nullptr);
  EXPECT_NE(v.display()->getOFResourceRequestClient(), nullptr);
  EXPECT_FALSE(v.viewer.getDMRenderer()->isXRayEnabled());
  EXPECT_NE(v.viewer.getDMRenderer()->getModelRoot()->GetObjectByName("AnnotationBvNode"), nullptr);
  EXPECT_EQ(v.engine()->getNbDrawAfterLastChange(), 2);
  const Wm4::ColorRGB ambient = v.engine()->getScene()->getAmbiant();
  EXPECT_FLOAT_EQ(ambient.R(), 0.2f);
  // The start-up sets the highlight colour of the display's annotations.
  ASSERT_NE(v.display()->getAnnotationRenderer(), nullptr);
  EXPECT_FLOAT_EQ(v.display()->getAnnotationRenderer()->editRendererSettings().mHighlightColor.G(), 0.8392157f);
}

TEST(LumerisDisplayAssembly, DebugSwitchesReachTheInteractiveFillPasses) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.display();
  // The ghost sub-pipeline has one high-definition pass; the opaque one two.
  ASSERT_EQ(display->getHighDefPasses().size(), 3u);
  // Both sub-pipelines have two low-definition passes, which makes four. The screenshot's fill
  // pass has another type name and is not part of either count.
  ASSERT_EQ(display->getLowDefPasses().size(), 4u);
  // Switching high definition off must leave the low-definition passes running, hence the check on
  // both lists.
  display->debugEnableHD(false);
  for (const of::ofFillGBufferHighDefPass* pass : display->getHighDefPasses()) EXPECT_FALSE(pass->isEnabled());
  for (const of::ofFillGBufferLowDefPass* pass : display->getLowDefPasses()) EXPECT_TRUE(pass->isEnabled());
  // The first argument governs static geometry, the second dynamic. With one of them on, the pass
  // as a whole stays enabled; it goes off when both are false, as the last call shows.
  display->debugEnableLD(true, false);
  for (const of::ofFillGBufferLowDefPass* pass : display->getLowDefPasses()) {
    EXPECT_TRUE(pass->isEnabled());
    EXPECT_TRUE(pass->isStaticEnabled());
    EXPECT_FALSE(pass->isDynamicEnabled());
  }
  display->debugEnableLD(false, false);
  for (const of::ofFillGBufferLowDefPass* pass : display->getLowDefPasses()) EXPECT_FALSE(pass->isEnabled());
}

TEST(LumerisDisplay, SettingsOfTheOcclusionManagerAndTheGeometry) {
  // The first row leaves deferred/useOQ out and so shows the default, with queries enabled. The
  // second turns them off and expects the log line that says so.
  struct Row {
    QVariantMap settings;
    bool queries;
    bool logged;
  };
  const Row rows[] = {
      {{{"engine", "deferred"}}, true, false},
      {{{"engine", "deferred"}, {"deferred/useOQ", false}}, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.queries);
    // Must exist before the viewer, because the message is written while the viewer starts.
    qztest::LogCapture log;
    StartedViewer v(false, row.settings);
    ASSERT_TRUE(v.ok);
    kv::OcclusionManager* occlusion = v.plugin->editKevraneDisplay()->editOcclusionManager();
    ASSERT_NE(occlusion, nullptr) << "the manager exists either way";
    EXPECT_EQ(occlusion->isOcclusionQueriesEnabled(), row.queries);
    // The delay is the same in both rows, so turning the queries off does not affect it.
    EXPECT_EQ(occlusion->getUpdateDelay(), 1000u);
    // Also checks absence: with queries enabled the line must not appear.
    EXPECT_EQ(log.has(qz::INFO, "", "Occlusion queries are disabled"), row.logged);
  }
}

TEST(LumerisDisplay, TheSoftwareEngineHasNoOpenGLParts) {
  qztest::LogCapture log;
  StartedViewer v(false, {{"engine", "software"}});
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.plugin->editKevraneDisplay();
  ASSERT_NE(display, nullptr);
  // With this engine the occlusion manager, analyser and resource controller are null, so code
  // that uses them has to test for that. The material manager and the visual state table exist
  // here too.
  EXPECT_EQ(display->editOcclusionManager(), nullptr);
  EXPECT_EQ(display->getSceneGraphAnalyzer(), nullptr);
  EXPECT_EQ(display->getResourceController(), nullptr);
  // The software pipeline brings its own picker over the engine's id plane.
  EXPECT_NE(display->getScreenPicker(), nullptr);
  EXPECT_NE(display->editMaterialManager(), nullptr);
  EXPECT_NE(display->getOfVisualStateTable(), nullptr);
  EXPECT_EQ(display->getMinimunNearValue(), 0.0f);
  // A line status of 0 suppresses the pulse in the deferred viewer, but here even that status
  // leaves power saving off.
  const qz::qzPowerStatus battery{0, 10};
  display->setPowerStatusOverride(&battery);
  EXPECT_FALSE(display->isPowerSavingOn());
  EXPECT_TRUE(log.has(qz::INFO, "", "Geometry optimization is disabled"));
  // The GUI services reach the display; the frame they ask for may have run
  // already. (Over the software engine: a drawn OpenGL frame compiles Mesa's
  // programs, which hangs under the sanitizer's slow unwinder.)
  QSignalSpy updated(display, &kv::client::KevraneDisplay::displayUpdated);
  // The start's build opening may have run its frames too.
  display->requestUpdateDisplay("test");
  // Each request is followed by exactly one update, so the count of 2 is one signal for the direct
  // request and one for the request through the GUI services.
  display->updateController(nullptr);
  v.plugin->getServicesInterface()->mGuiServices->requestUpdateDisplay();
  display->updateController(nullptr);
  EXPECT_EQ(updated.count(), 2);
}

TEST(LumerisDisplay, PowerSavingRule) {
  struct Row {
    int line;
    int percent;
    bool saving;
  };
  const Row rows[] = {{0, 100, true}, {0, 101, true}, {1, 10, false}, {2, 65, true}, {2, 66, false}, {2, 101, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line * 1000 + row.percent);
    EXPECT_EQ(kv::client::KevraneDisplay::IsPowerSaving(qz::qzPowerStatus{row.line, row.percent}), row.saving);
  }
}

TEST(LumerisDisplay, FramesRecomputeOnlyWhenAsked) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.display();
  QSignalSpy updated(display, &kv::client::KevraneDisplay::displayUpdated);
  QSignalSpy hidden(display, &kv::client::KevraneDisplay::hiddenGeometricChanged);
  QSignalSpy space(display, &kv::client::KevraneDisplay::hiddenVisibleSpaceChanged);
  // The start's build opening may have run its frames already.
  display->requestUpdateDisplay("test");
  // Requesting first makes the count independent of start-up: whether or not a recomputation was
  // already pending, this frame does one and the next does none.
  display->updateController(nullptr);
  display->updateController(nullptr);
  EXPECT_EQ(updated.count(), 1) << "the second, unchanged frame recomputes nothing";
  EXPECT_TRUE(display->isDisplayUpToDate());

  kv::tGIIDVector ids;
  ids.insert(kv::BuildSource, 4);
  ids.insert(kv::BuildSource, 9);
  // Setting the same ids twice emits a single signal, as the setter compares before it reports.
  // The change alone makes the display out of date, without a separate request.
  display->setHiddenGeometricIds(ids);
  display->setHiddenGeometricIds(ids);
  EXPECT_EQ(hidden.count(), 1);
  EXPECT_FALSE(display->isDisplayUpToDate());
  display->updateController(nullptr);
  EXPECT_EQ(updated.count(), 2);
  display->setIsHiddenVisibleSpace(true);
  display->setIsHiddenVisibleSpace(true);
  EXPECT_EQ(space.count(), 1);
  // With the explicit request the third recomputation does not depend on whether the space switch
  // marks the display by itself.
  display->requestUpdateDisplay("test");
  display->updateController(nullptr);
  EXPECT_EQ(updated.count(), 3);
}

TEST(LumerisDisplay, ABuildIsHandedAroundAndClosed) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.display();
  // Brings the display up to date first, so that the later false can come only from setDMU.
  display->updateController(nullptr);
  ASSERT_TRUE(display->isDisplayUpToDate());
  // An invalid cache counts no instances; the build still reaches everyone.
  const of::ofGeometricDbCache cache;
  const of::ofDMUInfo build;
  const ofLoader::GeometricDataRetrieverSettings settings;
  display->setDMU(cache, build, settings);
  // The manager holds the address of the caller's build, not a copy. The caller must therefore
  // keep the build alive while it is set.
  EXPECT_EQ(display->editOcclusionManager()->getDMU(), &build);
  EXPECT_TRUE(display->getSceneGraphAnalyzer()->getVisiblerBoxes().empty());
  EXPECT_FALSE(display->isDisplayUpToDate());
  // No visible ids: the unit box at the origin stands for the empty build.
  const Wm4::Box3<float> box = display->getBvOfVisibleGeometries();
  EXPECT_FLOAT_EQ(box.Extent[0], 1.0f);
  EXPECT_FLOAT_EQ(box.Center.X(), 0.0f);
  display->updateController(nullptr);
  // Closes the build while cache and build still exist; being declared after the viewer, they are
  // destroyed before it.
  display->clearDisplay();
  EXPECT_TRUE(display->getSceneGraphAnalyzer()->getXRayGeometryIds().empty(kv::BuildSource));
}

// The plug-in deletes the build's cache right after finalising the display:
// by then no worker may still read it through the request client.
TEST(LumerisDisplay, FinalizingStopsTheWorkersBeforeTheBuildGoes) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.display();
  // Fetched before finalising and used after it, so the controller object has to outlive
  // finalizeDisplay; only its scheduler thread stops.
  qz::qzResourceController* resources = display->getResourceController();
  ASSERT_NE(resources, nullptr);
  ASSERT_TRUE(resources->editRCSchedulerThread().isRunning());
  // Held by unique_ptr so that the test can delete them at a chosen moment, ahead of the viewer.
  auto cache = std::make_unique<of::ofGeometricDbCache>();
  auto build = std::make_unique<of::ofDMUInfo>();
  display->setDMU(*cache, *build, ofLoader::GeometricDataRetrieverSettings());
  display->finalizeDisplay();
  EXPECT_FALSE(resources->editRCSchedulerThread().isRunning());
  EXPECT_EQ(display->getOFResourceRequestClient(), nullptr);
  // The shut-down order: the cache and the build go before the display.
  cache.reset();
  build.reset();
  // With cache and build deleted, the display must still answer, and with the box for an empty
  // build.
  EXPECT_EQ(display->getBvOfVisibleGeometries().Extent[0], 1.0f);
}

// The search result controller runs in the engine from the pipeline's
// building to the display's finalising, after the lower priorities.
TEST(LumerisDisplay, TheSearchResultControllerRunsInTheEngine) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::SearchResultController* search = v.display()->editSearchResultController();
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->getPriority(), 1000);
  // A reference to the engine's own list, so the search at the end of the test sees the removal.
  // The iterator found here is not used again after that.
  const std::vector<qz::qzGenericControllerInterface*>& controllers = v.engine()->getControllers();
  const auto at = std::find(controllers.begin(), controllers.end(), search);
  ASSERT_NE(at, controllers.end());
  // Controllers ahead of the search may have an equal or lower priority number, such as the
  // picker's 100; a higher one there would break the order.
  for (auto it = controllers.begin(); it != at; ++it) EXPECT_LE((*it)->getPriority(), 1000);
  // A build set over another drops the previous build's results.
  std::list<kv::PartResult> results(1);
  kv::tGIIDVector geometry;
  geometry.editList(kv::BuildSource) = {10};
  search->setSearchResults(results, geometry, false);
  // Proves that results are being shown, so that the 0 after setDMU means they were dropped and
  // not that they were never set.
  ASSERT_EQ(search->getDisplayState(), 1);
  const of::ofGeometricDbCache cache;
  const of::ofDMUInfo build;
  v.display()->setDMU(cache, build, ofLoader::GeometricDataRetrieverSettings());
  EXPECT_EQ(search->getDisplayState(), 0);
  EXPECT_TRUE(search->getSearchResults().empty());
  EXPECT_TRUE(search->getResultGeometryInstances().isAllEmpty());
  // Closing the build clears the results and lets the solver go.
  v.display()->clearDisplay();
  EXPECT_EQ(search->getDisplayState(), 0);
  EXPECT_EQ(search->getUseCaseSolver(), nullptr);
  v.display()->finalizeDisplay();
  EXPECT_EQ(std::find(controllers.begin(), controllers.end(), search), controllers.end());
}

TEST(LumerisDisplay, DoNotCutSelectionLogsItsChange) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  // Created after the start, so that it records just what the setter calls below write.
  qztest::LogCapture log;
  kv::client::KevraneDisplay* display = v.display();
  // The first call changes the value and logs, the repeated one stays silent, and the third logs
  // the change back.
  display->debugSetDoNotCutSelection(true);
  display->debugSetDoNotCutSelection(true);
  display->debugSetDoNotCutSelection(false);
  EXPECT_EQ(log.count("Selection will not be cut"), 1);
  // The two spaces before "be" belong to the logged text; the search has to contain them too.
  EXPECT_EQ(log.count("Selection will  be cut"), 1);
}

TEST(LumerisDisplay, OnBatteryASelectionDoesNotPulse) {
  DeferredViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::KevraneDisplay* display = v.display();
  kv::tGIIDVector ids;
  ids.insert(kv::BuildSource, 3);
  v.plugin->editSelection()->setSelection(ids, 0, nullptr);
  // Without a selection there would be nothing to pulse, and the frames below would prove little.
  ASSERT_FALSE(v.plugin->getSelection()->isEmpty());
  qz::qzScene* scene = v.engine()->getScene();
  const qz::qzPowerStatus mains{1, 100};
  const qz::qzPowerStatus battery{0, 50};
  // One frame: the power status in force, whether the scene must end up marked, and whether the
  // highlight may pulse.
  struct Frame {
    const qz::qzPowerStatus* status;
    bool dirty;
    bool pulse;
  };
  // The first battery frame marks the change; the next ones leave the scene.
  const Frame frames[] = {{&mains, true, true}, {&battery, true, false}, {&battery, false, false},
                          {&battery, false, false}, {&mains, true, true}, {&mains, true, true}};
  for (const Frame& frame : frames) {
    // Runs under the previous row's status, so a change of status is first noticed by the second
    // update, after the flags were cleaned. Cleaning earlier would mix in marks from pending work.
    display->updateController(nullptr);  // a requested recomputation marks too
    display->setPowerStatusOverride(frame.status);
    scene->Clean_Flags();
    display->updateController(nullptr);
    // Tests the lowest dirtiness bit alone; other bits may be set without affecting the result.
    EXPECT_EQ((scene->getDirtinessFlags() & 1u) != 0, frame.dirty);
    EXPECT_EQ(display->isPulseHighlightAllowed(), frame.pulse);
    // The display's answer, the annotation settings and the widget's indicator must change in the
    // same frame, the indicator being the opposite of the pulse.
    EXPECT_EQ(display->getAnnotationRenderer()->editRendererSettings().mPulseHighlight, frame.pulse);
    EXPECT_EQ(v.plugin->getKevraneWidget()->isPowerSavingIndicatorVisible(), !frame.pulse);
  }
}

} // namespace
