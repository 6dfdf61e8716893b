/*
 * Test doubles that keep what they are told in public fields, which a test reads back or presets.
 * Drawing on the fake engine counts the draw and hands the engine's own rendering context to its
 * pipeline, so a test needs a pipeline in place before it draws. Passes can append their names to
 * a log vector that the test owns, and sharing one vector between several passes and the engine
 * shows their order. The clock is global state rather than per-engine state, so it has to outlive
 * the code that reads the time through it.
 */
#pragma once

// Fakes of the drawing side for the engine facade's tests. There is no GL
// here: the engine, passes, view and renderer below stand in for the
// rendering libraries and the 3D view, and record what they were asked.

#include <qzSceneGraph/qz3DViewCoreInterface.h>
#include <qzSceneGraph/qzEngineClock.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzGenericPass.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGenericPassPipelineCompileContext.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzScene.h>

#include <functional>
#include <string>
#include <vector>

/// A hardware renderer whose drawing slots do nothing; test renderers
/// derive from it and implement the slots they watch.
class NullDrawingRenderer : public qz::qzHardwareRendererInterface {
public:
  using qz::qzHardwareRendererInterface::qzHardwareRendererInterface;
  using V2 = Wm4::Vector2<int>;
  using Ctx = qz::qzOpenGLPassRenderingContext;

  void enableVBuffer(qz::qzVertexBuffer*) override {}
  void disableVBuffer(qz::qzVertexBuffer*) override {}
  // The release slots return true without touching the object they are given.
  bool releaseVBuffer(qz::qzBindable*) override { return true; }
  void enableIBuffer(qz::qzIndexBuffer*) override {}
  void disableIBuffer() override {}
  bool releaseIBuffer(qz::qzBindable*) override { return true; }
  void enableTexture(const qz::qzTexture*, const std::uint32_t&) override {}
  void disableTexture() override {}
  bool releaseTexture(qz::qzBindable*) override { return true; }
  bool releaseLight(qz::qzBindable*) override { return true; }
  // Neither callback is invoked here, so a test that relies on them has to override this slot.
  void drawGenericGeometryImplementation(Ctx*, qz::qzGeometry*, std::uint32_t&, tDrawCallback, tDrawCallback,
                                         qz::qzBatchData*) override {}
  void drawGeometry(qz::qzPointer<qz::qzVertexBuffer>&, qz::qzPointer<qz::qzIndexBuffer>&, std::uint32_t) override {}
  void drawGeometry(qz::qzBaseGeometry*, std::uint32_t) override {}
  void renderCylinder() override {}
  void renderCone() override {}
  void renderSphere() override {}
  void renderHalfSphere() override {}
  void drawScreenRectangle(Ctx*, float, float, float, float, float, float, float, float) override {}
  void drawScreenRectangle(qz::qzShaderMgr*, float, float, float, float, int, int, bool) override {}
  void drawScreenRectangle(Ctx*, float, float, float, float, bool) override {}
  void drawQuad(Ctx*, float, float, float, float, float) override {}
  void drawFullScreenTextureQuad(Ctx*) override {}
  void drawSubScreenTextureQuad(Ctx*, const V2&, const V2&, const V2&) override {}
  void drawFullScreenSubTextureQuad(Ctx*, V2, V2, V2) override {}
  void drawTexturedQuad(Ctx*, float, float, float, float, bool) override {}
  void drawFullScreenQuad(Ctx*) override {}
  void drawSubScreenQuad(Ctx*, V2, V2, V2) override {}
};

/// A hand-driven engine clock, installed for the object's life.
class DrivenEngineClock : public qz::qzEngineClock {
public:
  // Two of these alive at once conflict: the destructor installs null, not the clock that was
  // there before, so the survivor would no longer be installed.
  DrivenEngineClock() { qz::qzEngineClock::Install(this); }
  ~DrivenEngineClock() override { qz::qzEngineClock::Install(nullptr); }
  double nowMs() const override { return mNow; }
  // Time stands still between calls. From the initial 1000.0, advance(16) makes nowMs() return
  // 1016.0.
  void advance(double ms) { mNow += ms; }
  double mNow = 1000.0;
};

/// An engine that draws by running its pipeline, as the concrete engines
/// do, and counts its draws and presentations.
class FakeEngine : public qz::qzEngineInterface {
public:
  // privateDraw() passes this context to the pipeline, so it is made here, before a draw can
  // happen.
  FakeEngine() { mRenderingContext = new qz::qzGenericRenderingContext(this); }

  bool needOpenGL() const override { return mNeedOpenGL; }
  // Both parts are needed: with a scene but no camera node, or the reverse, the engine reports
  // that it is not ready.
  bool isReady() const override { return getScene() && getCameraNode(); }
  bool loadCoreSettings(const std::string&) override { return true; }
  void initializeEngine() override {}
  // Counted apart from mDraws, so a test can tell a frame that was shown again from one that was
  // drawn anew.
  void privateRestorePreviousFrame() override { ++mPresented; }
  // The count goes up before the pipeline runs, so a pass callback that reads mDraws sees the
  // current draw included. The pipeline is used without a null check and must be set first.
  void privateDraw() override {
    ++mDraws;
    getPipeline()->draw(mRenderingContext, false);
  }
  // A RecordingPass given the address of this mLog mixes its name into the same vector, which
  // shows whether it ran between "store" and "restore".
  void storeGLAttribs() override { mLog.push_back("store"); }
  void restoreGLAttribs() override { mLog.push_back("restore"); }

  /// Installs the renderer as a concrete engine's constructor would.
  void adoptRenderer(qz::qzHardwareRendererInterface* renderer) { installHardwareRenderer(renderer); }
  using qz::qzEngineInterface::addRenderingMode;

  int mDraws = 0;
  int mPresented = 0;
  bool mNeedOpenGL = false;
  std::vector<std::string> mLog;
};

/// A view that records its calls.
class FakeView : public qz::qz3DViewCoreInterface {
public:
  // A plain pointer is kept and not deleted here, so the engine must live as long as the view is
  // asked for it.
  void setEngine(qz::qzEngineInterface* engine) override { mEngine = engine; }
  qz::qzEngineInterface* getEngine() override { return mEngine; }
  const qz::qzEngineInterface* getEngine() const override { return mEngine; }
  bool isVisible() const override { return mVisible; }
  // Counts the request and draws nothing; a test that wants a frame has to ask the engine itself.
  void redraw() override { ++mRedraws; }
  void makeCurrent() override { ++mMadeCurrent; }
  void drawImage(qz::qzImageInterface*) override {}
  void drawBuffer(const unsigned char*, std::uint32_t, std::uint32_t) override {}
  // Keeps the latest call's text and position; an earlier call is overwritten.
  void drawText(int x, int y, const std::vector<std::string>& lines) override {
    mTextX = x;
    mTextY = y;
    mText = lines;
  }
  // Both overloads forward to the inherited screenShotInternal, so a screenshot test runs that
  // code and not a canned answer.
  bool screenShot(qz::qzImage*& image) override { return screenShotInternal(image); }
  bool screenShot(const std::string& path) override { return screenShotInternal(path); }

  qz::qzEngineInterface* mEngine = nullptr;
  bool mVisible = true;
  int mRedraws = 0;
  int mMadeCurrent = 0;
  int mTextX = 0, mTextY = 0;
  std::vector<std::string> mText;
};

/// A pass that runs a callback and records its calls into a shared log.
class RecordingPass : public qz::qzGenericPass {
public:
  // The log may be null, in which case run() skips it. It is not owned and must outlive the pass.
  RecordingPass(const std::string& name, std::vector<std::string>* log) : qz::qzGenericPass(name), mLog(log) {}
  void setCurrentContext(qz::qzGenericRenderingContext* context) override { mContext = context; }
  // The name is logged before the callback runs, so entries the callback adds to the same log
  // follow the pass's own.
  void run() override {
    if (mLog) mLog->push_back(getApplicationName());
    if (mOnRun) mOnRun();
  }
  std::string getStats() const override { return mStats; }
  // Holds the first two arguments of the latest call; the third is dropped.
  void end(bool flag, bool detailed, bool) override {
    mLastFlag = flag;
    mLastDetailed = detailed;
  }
  void initializeImplementation() override { ++mInitialized; }
  // Without an mResolve callback the pass leaves the compile context untouched.
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    if (mResolve) mResolve(context);
  }

  std::vector<std::string>* mLog;
  std::function<void()> mOnRun;
  std::function<void(qz::qzGenericPassPipelineCompileContext*)> mResolve;
  qz::qzGenericRenderingContext* mContext = nullptr;
  std::string mStats;
  int mInitialized = 0;
  bool mLastFlag = false;
  bool mLastDetailed = false;
};

/// A pass that publishes a visible set.
class ProducerPass : public qz::qzGenericPass, public qz::qzVisibleSetProducer {
public:
  explicit ProducerPass(const std::string& name = "producer") : qz::qzGenericPass(name) {}
  void setCurrentContext(qz::qzGenericRenderingContext*) override {}
  void run() override {}
  // Both accessors refer to the same vector, so an edit shows in the next read without a copy or a
  // publish step.
  const std::vector<qz::qzRenderableSpatial*>& getVisibleSet() const override { return mVisible; }
  std::vector<qz::qzRenderableSpatial*>& editVisibleSet() override { return mVisible; }
  std::uint32_t getResourceValidationMask() const override { return 0; }
  std::vector<qz::qzRenderableSpatial*> mVisible;
};
