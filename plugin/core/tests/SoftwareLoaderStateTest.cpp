// The overlay's loader button over the software engine: a software start of
// the plug-in whose display's scene updater loads the software feed's test
// build through LiveGen's test retriever, frames driven as the viewer drives
// them (the frame updaters, then the engine).
#include "SoftFeedTestBuild.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/SoftEngineSceneUpdater.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <QCoreApplication>
#include <QQuickItem>

#include <chrono>
#include <thread>

namespace {

// Loader threads and software frames on a machine loaded with parallel runs.
constexpr int kWaitMs = 30000;

struct SoftwareLoaderState : softfeedtest::Build {
  // After the build: the display's updater reads it until the viewer goes.
  of::ofDMUInfo build = graphicstest::buildAt(temp.path());
  softfeedtest::TestSource source;
  of::ofVisualStateTable states{nullptr};
  std::unique_ptr<lumerisplugintest::StartedViewer> v;
  kv::client::SoftEngineSceneUpdater* updater = nullptr;
  QQuickItem* overlay = nullptr;

  void SetUp() override {
    // The feed's budgets given: this start reads its settings before the
    // plug-in is loaded, so none of the plug-in's defaults are there.
    v = std::make_unique<lumerisplugintest::StartedViewer>(
        false, QVariantMap{{QStringLiteral("engine"), QStringLiteral("software")},
                           {QStringLiteral("SoftRenderer/maxNoLoadedTriangles"), 1000},
                           {QStringLiteral("SoftRenderer/maxNoLoadedInstances"), 10}});
    ASSERT_TRUE(v->ok);
    ASSERT_EQ(v->viewer.getDMRenderer()->getEngineType(), kal::qzDMRenderer::SoftwareEngine);
    softfeedtest::Build::SetUp();
    source.build = &build;
    source.cache = &cache;
    source.retriever = &retriever;
    states.initializeVisualStateTable(cache.getMaxGeomId());

    kv::client::KevraneDisplay* display = v->plugin->editKevraneDisplay();
    ASSERT_NE(display, nullptr);
    updater = display->editSoftEngineSceneUpdater();
    ASSERT_NE(updater, nullptr);
    kv::client::OverlayWidget* widget = v->plugin->editKevraneWidget()->getDeclarativeManager()->getOverlayWidget();
    ASSERT_NE(widget->getOverlayItem(), nullptr);
    overlay = widget->getOverlayItem()->rootObject();
  }
  void TearDown() override {
    retriever.held = false;
    v.reset();
  }

  /// Navigates over the test build, looking down -z.
  void lookAtTheBuild() {
    kal::KalNavigationManager* navigation = v->plugin->getNavigationManager();
    ASSERT_NE(navigation, nullptr);
    navigation->moveToFrame({2.5f, 0.5f, 2}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 0, false);
  }

  /// One viewer tick; the 3D view then paints the frame, which lets the
  /// engine draw the next one.
  void tick() {
    v->viewer.onFrameUpdate();
    v->plugin->updateOneFrame();
    QCoreApplication::processEvents();
  }
  bool spinner() const { return overlay->property("loaderIsLoading").toBool(); }
};

// The spinner shows from the frame that finds the updater loading and
// stays while it loads; once loading ends and the hold has passed, the
// next frame takes it away, without an error.
TEST_F(SoftwareLoaderState, TheSpinnerFollowsTheSceneUpdatersLoading) {
  for (int frame = 0; frame < 3; ++frame) tick();
  EXPECT_FALSE(updater->isLoading()) << "the plug-in's own start streams no geometry";
  EXPECT_FALSE(spinner());

  // The display's updater on the test build, whose fetches wait while held.
  // The display's geometry manager and visual states are the plug-in's
  // build's: the test build has no low-definition model and states of its own.
  retriever.held = true;
  lookAtTheBuild();
  updater->setGeometryManager(nullptr);
  updater->setVisualStateTable(&states);
  updater->setBuildSource(&source);
  ASSERT_TRUE(qztest::waitUntil([&] {
    tick();
    return spinner();
  }, kWaitMs));
  // Frames go on while it loads, as in the viewer: a loader pass takes the
  // eviction lock before its first fetch, and the GUI thread lets it go
  // only in a frame (the loader may reach it after the last frame above).
  ASSERT_TRUE(qztest::waitUntil([&] {
    tick();
    return retriever.fetches.load() > 0;
  }, kWaitMs));
  EXPECT_TRUE(updater->isLoading());
  // Frames past the hold while the loader is still inside its fetch.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  tick();
  EXPECT_TRUE(spinner());

  retriever.held = false;
  ASSERT_TRUE(qztest::waitUntil([&] {
    tick();
    return !updater->isLoading();
  }, kWaitMs));
  EXPECT_FALSE(updater->getSelectedInstances().empty());
  // No frame runs in the pause: the last one that found the loader busy
  // came before it.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  tick();
  EXPECT_FALSE(spinner());
  EXPECT_FALSE(overlay->property("loaderError").toBool());
}

} // namespace
