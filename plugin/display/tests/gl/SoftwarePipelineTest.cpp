// The display's assembly of the software engine's pipeline from the
// software renderer's settings, over the DM renderer's real software engine
// (no OpenGL needed).
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/SoftEngineSceneUpdater.h>

#include "TestHost.h"

#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassGeometryContouring.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <QColor>
#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Contouring = qz::qzSoftwareRendererPassGeometryContouring;

struct SoftwarePipeline : ::testing::Test {
  void SetUp() override {
    qz::initializeQzSceneGraph();
    app.manager = new kal::qzDMManager(QDateTime::currentDateTime());
    app.getSettings().setValue(QStringLiteral("engine"), "software");
  }
  void TearDown() override {
    stop();
    delete app.manager;
    qz::terminateQzSceneGraph();
  }
  void stop() {
    display.reset();
    delete app.renderer;
    app.renderer = nullptr;
    engine = nullptr;
  }
  std::vector<Contouring*> contouringPasses() const {
    std::vector<Contouring*> passes;
    const qz::qzGenericPassPipeline* pipeline = engine->getPipeline();
    for (qz::qzGenericPass* pass : pipeline->getConfiguration(pipeline->getActiveConfiguration())->getPasses())
      if (auto* contour = dynamic_cast<Contouring*>(pass)) passes.push_back(contour);
    return passes;
  }
  /// A fresh engine with its default pipeline and a display assembling it.
  void assemble() {
    stop();
    app.renderer = new kal::qzDMRenderer(&app);
    ASSERT_TRUE(app.renderer->initializeRenderer(true, app.getSettings(), &app));
    engine = dynamic_cast<qz::qzSoftwareRendererEngine*>(app.renderer->getEngine());
    ASSERT_NE(engine, nullptr);
    display = std::make_unique<kv::client::KevraneDisplay>(&app);
    ASSERT_TRUE(display->instanciateKevranePipeline(nullptr, nullptr, tokens));
  }

  kaltest::TestApplication app;
  qz::qzSoftwareRendererEngine* engine = nullptr;
  qz::qzMultithreadTemplateHolder<std::string> tokens;
  std::unique_ptr<kv::client::KevraneDisplay> display;
};

// Contouring off gives "none" whatever the fast flag says; on, the fast
// flag chooses between boundaries only and full contouring.
TEST_F(SoftwarePipeline, ContouringModeFromTheSettings) {
  struct Row {
    bool enabled, fast;
    Contouring::tContourRenderingMode mode;
  } rows[] = {{true, true, Contouring::CONTOURS_FAST},
              {true, false, Contouring::CONTOURS_FULL},
              {false, true, Contouring::CONTOURS_OFF},
              {false, false, Contouring::CONTOURS_OFF}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.enabled) + "/" + std::to_string(row.fast));
    app.getSettings().setValue(QStringLiteral("SoftRenderer/contouringEnabled"), row.enabled);
    app.getSettings().setValue(QStringLiteral("SoftRenderer/contouringFastMode"), row.fast);
    assemble();
    const std::vector<Contouring*> passes = contouringPasses();
    ASSERT_FALSE(passes.empty());
    for (const Contouring* pass : passes) EXPECT_EQ(pass->getContouringMode(), row.mode);
  }
}

// The engine's cores and background, the updater's budgets and its link
// from the rendering context, the picker and the request client.
TEST_F(SoftwarePipeline, EngineAndFeedFromTheSettings) {
  app.getSettings().setValue(QStringLiteral("SoftRenderer/noThreads"), 3);
  app.getSettings().setValue(QStringLiteral("SoftRenderer/maxNoLoadedTriangles"), 123456);
  app.getSettings().setValue(QStringLiteral("SoftRenderer/maxNoLoadedInstances"), 77);
  app.getSettings().setValue(QStringLiteral("backgroundColor"), "#336699");
  assemble();
  EXPECT_EQ(engine->getPipeline()->getActiveConfiguration(), "standard");
  const Wm4::ColorRGBA background = engine->getBackgroundColor();
  EXPECT_FLOAT_EQ(background[0], 0.2f);
  EXPECT_FLOAT_EQ(background[1], 0.4f);
  EXPECT_FLOAT_EQ(background[2], 0.6f);
  EXPECT_FLOAT_EQ(background[3], 1.0f);
  kv::client::SoftEngineSceneUpdater* updater = display->editSoftEngineSceneUpdater();
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->getMaxLoadedTriangles(), 123456u);
  EXPECT_EQ(updater->getMaxLoadedInstances(), 77u);
  EXPECT_EQ(engine->editSoftwareContext()->updater, updater);
  EXPECT_NE(display->getScreenPicker(), nullptr);
  EXPECT_NE(display->editOFResourceRequestClient(), nullptr);

  // An unreadable colour gives what Qt gives for an invalid one.
  app.getSettings().setValue(QStringLiteral("backgroundColor"), "not a colour");
  assemble();
  const QColor invalid;
  EXPECT_FLOAT_EQ(engine->getBackgroundColor()[0], float(invalid.redF()));
  EXPECT_FLOAT_EQ(engine->getBackgroundColor()[3], 1.0f);

  // Gone with the display, the updater leaves the rendering context first.
  updater = display->editSoftEngineSceneUpdater();
  display.reset();
  EXPECT_NE(engine->editSoftwareContext()->updater, updater);
}

// The plug-in reloaded: a second display on the same engine finds the
// engine's own passes, configured again, and feeds them.
TEST_F(SoftwarePipeline, SecondDisplayOnOneEngineKeepsThePipeline) {
  app.getSettings().setValue(QStringLiteral("SoftRenderer/contouringEnabled"), true);
  assemble();
  display.reset();
  display = std::make_unique<kv::client::KevraneDisplay>(&app);
  ASSERT_TRUE(display->instanciateKevranePipeline(nullptr, nullptr, tokens));
  const qz::qzGenericPassPipeline* pipeline = engine->getPipeline();
  ASSERT_EQ(pipeline->getActiveConfiguration(), "standard");
  const auto* active = pipeline->getConfiguration("standard");
  ASSERT_NE(active, nullptr);
  EXPECT_TRUE(active->isValid());
  EXPECT_FALSE(contouringPasses().empty());
  EXPECT_EQ(engine->editSoftwareContext()->updater, display->editSoftEngineSceneUpdater());
}

} // namespace
