/*
 * Checks when an engine draws, whom it calls around a frame, and what happens to the objects
 * linked to it when one of them goes away. A tick runs the controllers' updates first and their
 * beforeDraw calls after, and it draws if the redraw policy allows it; restorePreviousFrame
 * presents the frame and so frees the next tick to draw. ReadyEngine brings the scene and camera a
 * draw needs, play turns a string into such steps, and mDraws counts the outcome. Controllers,
 * renderers and the image driver write their calls into string lists, so that a test can compare
 * the whole order at once.
 */
#include "EngineTestSupport.h"
#include "GeometryTestSupport.h"
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPhysicalTextureId.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include <gtest/gtest.h>

#include <functional>

using qz::qzPointer;

namespace {

/// An engine with a scene and a camera, ready to draw.
struct ReadyEngine : FakeEngine {
  ReadyEngine() {
    setScene(new qz::qzScene());
    setCameraNode(new qz::qzCameraNode(new qz::qzCamera()));
  }
};

/// Plays a sequence: T tick (updateEngine), P paint (restorePreviousFrame),
/// R requestRedraw, D a change in the scene.
void play(ReadyEngine& engine, const std::string& sequence) {
  // FAIL returns from this function alone, and it can be used here because play returns void. An
  // unknown letter ends the sequence and fails the test, but the caller carries on.
  for (char step : sequence) {
    switch (step) {
    case 'T': engine.updateEngine(); break;
    case 'P': engine.restorePreviousFrame(); break;
    case 'R': engine.requestRedraw(); break;
    // The empty node has nothing to show; attaching it is the change that must count as a request.
    case 'D': engine.getScene()->attachChild(new qz::qzNode()); break;
    default: FAIL() << step;
    }
  }
}

TEST(Engine, RedrawPolicyDecidesWhichTicksDraw) {
  struct Case {
    const char* name;
    int drawLimit;
    bool onlyIfConsumed;
    qz::qzStatisticsCollector::InfoLevel level;
    const char* sequence;
    int draws;
  };
  // In the first row tick 1 draws, tick 2 is blocked, and each paint then lets one more tick draw,
  // which makes 3. In the third row two ticks draw, the third is over the limit, and after R two
  // more draw, which makes 4. The last row has a limit of 0 and no paint at all, so statistics
  // must override both the limit and the wait.
  const Case cases[] = {
      {"first tick draws, an unpresented frame blocks the next", -1, true, qz::qzStatisticsCollector::LEVEL_OFF,
       "TTPTPT", 3},
      {"limit 2 stops two frames after the request", 2, true, qz::qzStatisticsCollector::LEVEL_OFF,
       "TPTPTPTP", 2},
      {"a request restarts the count", 2, true, qz::qzStatisticsCollector::LEVEL_OFF, "TPTPTPRTPTPTP", 4},
      {"a scene change requests by itself", 1, true, qz::qzStatisticsCollector::LEVEL_OFF, "TPTPDTPTP", 2},
      {"without waiting for the paint", -1, false, qz::qzStatisticsCollector::LEVEL_OFF, "TTT", 3},
      {"statistics draw every tick", 0, true, qz::qzStatisticsCollector::LEVEL_FRAME, "TTTT", 4},
  };
  for (const Case& c : cases) {
    ReadyEngine engine;
    engine.setNbDrawAfterLastChange(c.drawLimit);
    engine.setComputeFrameOnlyIfPreviousWasConsumed(c.onlyIfConsumed);
    engine.getStatCollector()->setInfoLevel(c.level);
    play(engine, c.sequence);
    EXPECT_EQ(engine.mDraws, c.draws) << c.name;
  }
}

TEST(Engine, NothingDrawsUntilTheEngineIsReady) {
  FakeEngine engine;
  engine.updateEngine();  // no scene
  engine.setScene(new qz::qzScene());
  engine.updateEngine();  // no camera
  // Ticks that come too early are simply skipped: two of them leave the count at 0, and the first
  // tick with both parts in place draws.
  EXPECT_EQ(engine.mDraws, 0);
  engine.setCameraNode(new qz::qzCameraNode(new qz::qzCamera()));
  engine.updateEngine();
  EXPECT_EQ(engine.mDraws, 1);
}

TEST(Engine, IdleViewsRecycleTheLastFrameAfter250Ms) {
  // Declared before the engine, so it is destroyed after it and the engine never outlives the
  // clock that drives it.
  DrivenEngineClock clock;
  ReadyEngine engine;
  engine.setNbDrawAfterLastChange(1);
  // The first tick uses up the limit of 1, and the second is the first idle one, which starts the
  // timer. The limit is strict: at 250 ms the view is not recycling yet, at 251 ms it is.
  play(engine, "TPT");
  EXPECT_FALSE(engine.isRecyclingLastDraw());
  clock.advance(250);
  EXPECT_FALSE(engine.isRecyclingLastDraw());
  clock.advance(1);
  play(engine, "T");  // a further idle tick does not restart the timer
  EXPECT_TRUE(engine.isRecyclingLastDraw());
  // The request makes this tick draw a new frame, and that ends the recycling.
  play(engine, "RT");
  EXPECT_FALSE(engine.isRecyclingLastDraw());
}

TEST(Engine, TheFrameStepComesFromTheEngineClock) {
  DrivenEngineClock clock;
  ReadyEngine engine;
  engine.updateEngine();
  const qz::qzGenericRenderingContext* context = engine.getRenderingContext();
  // The driven clock starts at 1000 and the last update at 0, so the first step covers the full
  // 1000 ms.
  EXPECT_EQ(context->mLastUpdateTimeMs, 1000);
  EXPECT_EQ(context->mElapsedTimeMs, 1000);
  clock.advance(40.5);
  engine.updateEngine();
  // The clock moved by 40.5 ms, and the step is kept in whole milliseconds, so the fraction is
  // dropped. No paint came in between: time is measured from tick to tick, not from one presented
  // frame to the next.
  EXPECT_EQ(context->mElapsedTimeMs, 40);
}

class LoggingController : public qz::qzGenericControllerInterface {
public:
  // Several controllers share one log, so each entry carries the priority to tell them apart. The
  // log is not owned and must outlive the controller.
  LoggingController(int priority, std::vector<std::string>* log) : mLog(log) { setPriority(priority); }
  void updateController(qz::qzGenericRenderingContext* context) override {
    mLog->push_back("update " + std::to_string(getPriority()));
    EXPECT_NE(context, nullptr);
  }
  void beforeDraw(qz::qzGenericRenderingContext*) override { mLog->push_back("before " + std::to_string(getPriority())); }
  void clearController() override { mLog->push_back("clear " + std::to_string(getPriority())); }
  void newPipeline() override { mLog->push_back("pipeline " + std::to_string(getPriority())); }
  std::vector<std::string>* mLog;
};

TEST(Engine, ControllersRunByPriorityAndDisabledOnesAreSkipped) {
  std::vector<std::string> log;
  LoggingController five(5, &log), minusOne(-1, &log), zero(0, &log), off(3, &log);
  off.setControllerEnabled(false);
  ReadyEngine engine;
  // The controller with priority 5 is passed twice but listed once, so the size is 4. The order of
  // calls follows the priorities, lowest first, and not the order of installation.
  for (auto* controller : {&five, &minusOne, &zero, &five, &off}) engine.installController(controller);
  EXPECT_EQ(engine.getControllers().size(), 4u);
  engine.updateEngine();
  // All updates come before the first beforeDraw. Priority 3 is absent because that controller is
  // disabled.
  EXPECT_EQ(log, (std::vector<std::string>{"update -1", "update 0", "update 5", "before -1", "before 0", "before 5"}));

  log.clear();
  engine.removeController(&zero);
  engine.removeController(&zero);
  // Clearing tells the controllers to clear but leaves them in the list, since newPipeline still
  // reaches the same three. The disabled one gets both calls, and the removed one gets neither,
  // not even a clear on removal.
  engine.clearControllers();
  engine.newPipeline();
  EXPECT_EQ(log, (std::vector<std::string>{"clear -1", "clear 3", "clear 5", "pipeline -1", "pipeline 3",
                                           "pipeline 5"}));
}

/// A controller that changes the engine's controller list while it runs.
class ListChangingController : public qz::qzGenericControllerInterface {
public:
  void updateController(qz::qzGenericRenderingContext* context) override {
    // The count goes up before the hook runs, so a controller that removes itself in the hook is
    // still counted.
    ++mUpdates;
    if (mOnUpdate) mOnUpdate(*context->mEngine);
  }
  void beforeDraw(qz::qzGenericRenderingContext* context) override {
    ++mBeforeDraws;
    if (mOnBeforeDraw) mOnBeforeDraw(*context->mEngine);
  }
  void clearController() override {}
  std::function<void(qz::qzEngineInterface&)> mOnUpdate, mOnBeforeDraw;
  int mUpdates = 0, mBeforeDraws = 0;
};

TEST(Engine, ControllersMayChangeTheListWhileTheyRun) {
  ReadyEngine engine;
  ListChangingController installer, leaver, last;
  // The vector gets its full size at once because the engine keeps the addresses of its elements;
  // growing it later would move them.
  std::vector<ListChangingController> added(16);
  installer.setPriority(-1);
  last.setPriority(10);
  // Installing grows the list past its storage; the walk goes on safely.
  installer.mOnUpdate = [&added](qz::qzEngineInterface& e) {
    for (auto& controller : added) e.installController(&controller);
  };
  // This removal happens in the middle of the beforeDraw walk. The walk must still reach the
  // controller with priority 10 once, neither skipping it nor running it twice.
  leaver.mOnBeforeDraw = [&leaver](qz::qzEngineInterface& e) { e.removeController(&leaver); };
  for (auto* controller : {&installer, &leaver, &last}) engine.installController(controller);
  engine.updateEngine();
  EXPECT_EQ(engine.getControllers().size(), 18u);  // 3 + 16 - the leaver
  EXPECT_EQ(installer.mUpdates, 1);
  EXPECT_EQ(leaver.mBeforeDraws, 1);
  EXPECT_EQ(last.mUpdates, 1);
  EXPECT_EQ(last.mBeforeDraws, 1);
  engine.restorePreviousFrame();
  // On this tick the installer offers the same 16 controllers again, and they are already in the
  // list.
  engine.updateEngine();
  EXPECT_EQ(leaver.mUpdates, 1);  // removed: not run again
  EXPECT_EQ(last.mUpdates, 2);
}

TEST(Engine, AControllerMayTakeTheSceneAway) {
  // Whether the engine is ready has to be decided after the controllers have run, with statistics
  // off as well as on.
  for (auto level : {qz::qzStatisticsCollector::LEVEL_OFF, qz::qzStatisticsCollector::LEVEL_PASSES}) {
    ReadyEngine engine;
    engine.getStatCollector()->setInfoLevel(level);
    ListChangingController closer, next;
    // Priority 1 puts this controller behind the one that removes the scene, so the scene is
    // already gone when its turn comes.
    next.setPriority(1);
    closer.mOnUpdate = [](qz::qzEngineInterface& e) { e.setScene(nullptr); };
    engine.installController(&closer);
    engine.installController(&next);
    engine.updateEngine();
    EXPECT_EQ(engine.getScene(), nullptr);
    EXPECT_EQ(next.mUpdates, 0) << level;  // controllers run only with a scene
    EXPECT_EQ(engine.mDraws, 0) << level;  // not ready without a scene
  }
}

TEST(Engine, ViewIsMadeCurrentAndAskedToRepaint) {
  ReadyEngine engine;
  FakeView view;
  engine.setView(&view);
  engine.mNeedOpenGL = true;
  engine.updateEngine();
  EXPECT_EQ(view.mMadeCurrent, 0);
  EXPECT_EQ(view.mRedraws, 1);  // drawn and not presented yet
  // As long as the view's context is not in use, the tick stores the current context and restores
  // it afterwards, and the view is not made current.
  EXPECT_EQ(engine.mLog, (std::vector<std::string>{"store", "restore"}));
  engine.setUseViewGlContext(true);
  // A hidden view still has its context made current, but it is not asked to repaint, so mRedraws
  // stays at 1.
  view.mVisible = false;
  engine.updateEngine();
  EXPECT_EQ(view.mMadeCurrent, 1);
  EXPECT_EQ(view.mRedraws, 1);  // hidden
  engine.restorePreviousFrame();
  EXPECT_EQ(engine.mPresented, 1);

  // A view without engine takes no screenshot; the base engine takes none.
  FakeView lonely;
  // Starts as null so that the last check can show that a refused screenshot leaves the pointer
  // untouched.
  qz::qzImage* image = nullptr;
  EXPECT_FALSE(lonely.screenShot(image));
  EXPECT_FALSE(lonely.screenShot(std::string("/tmp/never.png")));
  view.setEngine(&engine);
  EXPECT_FALSE(view.screenShot(image));
  EXPECT_EQ(image, nullptr);
}

/// Saves nothing, remembers where it was asked to save.
class PathRecordingImageDriver : public qz::qzCoreImageIODriver {
public:
  HandleRequestResult canLoad(const qz::qzDeviceExtensionRequest&, const qz::qzVariant::qzVariantMapImpl&) const override {
    return CANNOT_HANDLE;
  }
  // Only png is accepted, so saving under another extension finds this driver unwilling and
  // records nothing.
  HandleRequestResult canSave(const std::string& extension, const qz::qzVariant::qzVariantMapImpl&) const override {
    return extension == "png" ? CAN_HANDLE : CANNOT_HANDLE;
  }
  bool loadImage(qzPointer<qz::qzImage>&, const std::string&, const std::string&, qz::qzImage::FormatMode) const override {
    return false;
  }
  bool saveImage(const qz::qzImage& image, const std::string& path) const override {
    // The image name is stored next to the path to show that the picture the engine took is the
    // one that arrives here.
    mSaved.push_back(path + " " + image.GetName());
    return true;
  }
  mutable std::vector<std::string> mSaved;
};

/// Takes a 2 x 2 picture on demand; the caller owns it.
struct ShootingEngine : ReadyEngine {
  using qz::qzEngineInterface::screenShot;
  // Overriding one overload hides the others of the same name. The using declaration brings back
  // the one that takes a path, which the test calls on this type.
  bool screenShot(qz::qzImage*& image) override {
    // 2 x 2 pixels of 4 bytes each need 16 bytes, and the empty parentheses set them to zero.
    image = new qz::qzImage(qz::qzImage::IT_RGBA8888, 2, 2, new unsigned char[16](), "shot");
    return true;
  }
};

TEST(Engine, AViewAndItsEngineMayGoInEitherOrder) {
  // The view goes first without unlinking itself: the engine keeps no view.
  ReadyEngine engine;
  {
    FakeView view;
    // The two links are separate: setView tells the engine about the view and setEngine tells the
    // view about the engine. When the view dies at the end of this scope, the engine's link must
    // be cleared, or getView would return a dangling pointer.
    engine.setView(&view);
    view.setEngine(&engine);
  }
  EXPECT_EQ(engine.getView(), nullptr);
  // The engine goes first: the view that holds it lets it go.
  FakeView view;
  {
    ReadyEngine gone;
    gone.setView(&view);
    view.setEngine(&gone);
  }
  EXPECT_EQ(view.getEngine(), nullptr);
  // A view is the view of one engine: the one that took it last.
  ReadyEngine first, second;
  first.setView(&view);
  // Taking over the view also has to clear it from the first engine, so that the two do not both
  // point to it.
  second.setView(&view);
  EXPECT_EQ(first.getView(), nullptr);
  EXPECT_EQ(second.getView(), &view);
  // A copy of a view is nobody's view.
  FakeView copy(view);
  EXPECT_EQ(second.getView(), &view);
}

TEST(Engine, ScreenshotsAreSavedThroughTheImageManagerAndFreed) {
  ShootingEngine engine;
  EXPECT_FALSE(engine.screenShot(std::string("/tmp/shot.png")));  // no I/O manager: freed all the same
  // The image manager can be used between this call and terminateSceneGraphIo, so the driver is
  // registered and unregistered inside that span.
  qz::impl::initializeSceneGraphIo();
  PathRecordingImageDriver driver;
  qz::qzIoManager::edit().editImageIOManager().registerDriver(&driver, true);
  FakeView view;
  view.setEngine(&engine);
  EXPECT_TRUE(view.screenShot(std::string("/tmp/shot.png")));
  EXPECT_FALSE(engine.screenShot(std::string("/tmp/shot.tif")));
  EXPECT_EQ(driver.mSaved, std::vector<std::string>{"/tmp/shot.png shot"});
  // The driver is a local object and must leave the manager before it is destroyed, and while the
  // manager still exists.
  qz::qzIoManager::edit().editImageIOManager().unregisterDriver(&driver);
  qz::impl::terminateSceneGraphIo();
}

TEST(Engine, RenderingModesFollowTheConfigurations) {
  ReadyEngine engine;
  qz::qzGenericPassPipeline& pipeline = *engine.getPipeline();
  ASSERT_TRUE(pipeline.addConfiguration({"A", "the first"}));
  ASSERT_TRUE(pipeline.addConfiguration({"B", ""}));
  // The list takes its order from the configurations. An empty description is replaced by a fixed
  // text, and the first mode becomes the active one in the engine and in the pipeline.
  engine.updateRenderingModes();
  const auto& modes = engine.getRenderingModeList();
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].getDescription(), "the first");
  EXPECT_EQ(modes[1].getDescription(), "No description");
  EXPECT_EQ(engine.getRenderingMode().getName(), "A");
  EXPECT_EQ(pipeline.getActiveConfiguration(), "A");

  std::vector<std::string> log;
  LoggingController controller(0, &log);
  engine.installController(&controller);
  engine.getScene()->Clean_Flags();
  EXPECT_TRUE(engine.setRenderingMode("B"));
  EXPECT_EQ(pipeline.getActiveConfiguration(), "B");
  EXPECT_TRUE(pipeline.getConfiguration("B")->isCompiled());
  // Changing the mode notifies the installed controllers through newPipeline, once for this one
  // change.
  EXPECT_EQ(log, std::vector<std::string>{"pipeline 0"});
  // B is the last of the two modes, so the next one wraps round to A.
  engine.setNextRenderingMode();
  EXPECT_EQ(engine.getRenderingMode().getName(), "A");

  engine.getScene()->Clean_Flags();
  // An unknown name leaves mode A in place, yet the scene still gets its 0x40 flag. The flags were
  // cleared just before, so the bit must come from this call.
  EXPECT_FALSE(engine.setRenderingMode("Z"));
  EXPECT_NE(engine.getScene()->getDirtinessFlags() & 0x40u, 0u);
  EXPECT_EQ(engine.getRenderingMode().getName(), "A");

  testing::internal::CaptureStderr();
  engine.addRenderingMode({"A", "again"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error there is already a Rendering mode with this name\n");
  EXPECT_EQ(engine.getRenderingModeList().size(), 2u);
  // Equality looks at the name alone, so a second A counts as a duplicate above in spite of its
  // other description.
  EXPECT_TRUE(qz::RenderingMode("A", "x") == qz::RenderingMode("A", "y"));
}

TEST(Engine, SetPipelineHandsThePreviousOneBack) {
  FakeEngine engine;
  qz::qzGenericPassPipeline* original = engine.getPipeline();
  EXPECT_EQ(original->getStatisticsCollector(), engine.getStatCollector());
  auto* replacement = new qz::qzGenericPassPipeline();
  // The previous pipeline is handed back together with its ownership, hence the delete at the end;
  // the replacement stays with the engine. The engine's statistics collector is not passed on to
  // the replacement.
  EXPECT_EQ(engine.setPipeline(replacement), original);
  EXPECT_EQ(engine.getPipeline(), replacement);
  EXPECT_EQ(replacement->getStatisticsCollector(), nullptr);
  delete original;
}

/// Counts live renderers and finalisations.
class CountedRenderer : public NullDrawingRenderer {
public:
  CountedRenderer() { ++sAlive; }
  ~CountedRenderer() override { --sAlive; }
  void initializeHardwareRenderer() override {}
  void finalizeHardwareRenderer() override { ++sFinalized; }
  bool loadGPUData(qz::qzDynamicLoadingResource*, bool) override { return true; }
  bool deleteGPUData(qz::qzDynamicLoadingResource*) override { return true; }
  // The counters are static so that they can still be read after the renderers have been deleted.
  static inline int sAlive = 0;
  static inline int sFinalized = 0;
};

TEST(Engine, EachEngineDeletesOnlyTheRendererItInstalled) {
  for (bool firstDiesFirst : {true, false}) {
    // The finalisation count is set back for each round. The live count needs no reset, as each
    // round has to end at 0.
    CountedRenderer::sFinalized = 0;
    auto* first = new FakeEngine();
    auto* second = new FakeEngine();
    auto* firstRenderer = new CountedRenderer();
    auto* secondRenderer = new CountedRenderer();
    first->adoptRenderer(firstRenderer);
    second->adoptRenderer(secondRenderer);
    // There is one global renderer, and the later adoption replaces the earlier. From here on the
    // first engine's renderer is still alive but no longer the current one, so deleting that
    // engine must not touch the global pointer or finalise anything.
    EXPECT_EQ(qz::qzRendererInterface::GetHardwareRenderer(), secondRenderer);
    if (firstDiesFirst) {
      delete first;
      EXPECT_EQ(qz::qzRendererInterface::GetHardwareRenderer(), secondRenderer);
      EXPECT_EQ(CountedRenderer::sFinalized, 0);
      delete second;
    } else {
      delete second;
      EXPECT_EQ(qz::qzRendererInterface::GetHardwareRenderer(), nullptr);
      EXPECT_EQ(CountedRenderer::sFinalized, 1);
      delete first;
    }
    // Both orders end alike: two renderers deleted but one finalisation, because only the current
    // renderer is finalised.
    EXPECT_EQ(qz::qzRendererInterface::GetHardwareRenderer(), nullptr);
    EXPECT_EQ(CountedRenderer::sAlive, 0);
    EXPECT_EQ(CountedRenderer::sFinalized, 1);
  }
}

/// Records the buffer and draw calls of the batch helpers.
class BatchRenderer : public CountedRenderer {
public:
  // A capital letter stands for a real buffer and a small one for null, so the log shows which
  // geometry came without buffers.
  void enableVBuffer(qz::qzVertexBuffer* buffer) override { mCalls.push_back(buffer ? "V" : "v"); }
  void enableIBuffer(qz::qzIndexBuffer* buffer) override { mCalls.push_back(buffer ? "I" : "i"); }
  void drawGeometry(qz::qzBaseGeometry*, std::uint32_t instances) override {
    mCalls.push_back("draw" + std::to_string(instances));
  }
  void disableVBuffer(qz::qzVertexBuffer*) override { mCalls.push_back("-V"); }
  void disableIBuffer() override { mCalls.push_back("-I"); }
  std::vector<std::string> mCalls;
};

// The batch helpers take plain functions, which cannot capture anything, so the log is reached
// through a global pointer.
std::vector<std::string>* gCallbackLog = nullptr;
void countingCallback(qz::qzOpenGLPassRenderingContext*, qz::qzRenderableSpatial*, std::uint32_t& counter,
                      qz::qzBatchData*) {
  // The counter is a reference and is raised after its value is logged, so the next callback on
  // the same counter sees one more.
  gCallbackLog->push_back("cb" + std::to_string(counter++));
}

TEST(HardwareRenderer, BatchesDrawOnlyGeometriesEachWithAFreshCounter) {
  qzPointer<qz::qzGeometry> a = new qz::qzGeometry(qztest::vertexBuffer(qztest::cubeCorners()), qztest::indexBuffer({0, 1, 2}));
  qzPointer<qz::qzGeometry> b = new qz::qzGeometry();
  qzPointer<qz::qzNode> notGeometry = new qz::qzNode();
  BatchRenderer renderer;
  gCallbackLog = &renderer.mCalls;
  // The null entry must be skipped without a trace: the 14 expected calls are 7 for each of the
  // two geometries. In each group cb0 comes before the draw and cb1 after it, so the counter
  // starts anew per geometry.
  std::vector<qz::qzRenderableSpatial*> spatials{a.get(), nullptr, b.get()};
  renderer.drawBasicBatch(spatials, nullptr, &countingCallback, &countingCallback, nullptr);
  EXPECT_EQ(renderer.mCalls, (std::vector<std::string>{"V", "I", "cb0", "draw1", "cb1", "-V", "-I", "v", "i", "cb0",
                                                       "draw1", "cb1", "-V", "-I"}));
  renderer.mCalls.clear();
  std::uint32_t counter = 7;
  // The counter is the caller's and starts at 7. The callback before the draw is null, so the one
  // after it logs cb7, and the 3 instances show up as draw3.
  renderer.drawInstancedQzGeometryImplementation(nullptr, a.get(), counter, nullptr, &countingCallback, nullptr, 3);
  EXPECT_EQ(renderer.mCalls, (std::vector<std::string>{"V", "draw3", "cb7"}));
  // The log belongs to the local renderer, so the global pointer is cleared before it dangles.
  gCallbackLog = nullptr;
}

TEST(HardwareRenderer, ClearOrphanTexturesKeepsTexturesHeldElsewhere) {
  CountedRenderer renderer;
  qzPointer<qz::qzPhysicalTextureId> held = new qz::qzPhysicalTextureId();
  // This texture has two owners, the map and the local pointer, while the next two are held by the
  // map alone and count as orphans.
  renderer.editTextureMap()[1] = held;
  renderer.editTextureMap()[2] = new qz::qzPhysicalTextureId();
  renderer.editTextureMap()[3] = new qz::qzPhysicalTextureId();
  renderer.clearOrphanTextures();
  ASSERT_EQ(renderer.getTextureMap().size(), 1u);
  EXPECT_EQ(renderer.getTextureMap().begin()->first, 1u);
  // Dropping the local pointer leaves the map as the last owner, so the next call removes this
  // entry too.
  held = nullptr;
  renderer.clearOrphanTextures();
  EXPECT_TRUE(renderer.getTextureMap().empty());
}

} // namespace
