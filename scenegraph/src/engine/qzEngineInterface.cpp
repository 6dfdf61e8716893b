/*
 * Runs the frames of a scene graph engine: updateEngine lets the installed controllers change the
 * scene, then drawOneFrame decides whether a draw is due, and restorePreviousFrame marks the drawn
 * frame as consumed. Private holds the state that ties these steps together, above all
 * redrawRequested, drawsSinceChange and previousFrameConsumed. The same class keeps the list of
 * rendering modes in step with the pipeline's configurations and places, fits or switches the
 * camera. Scene and camera node are held by reference count, while controllers and the view are
 * only pointed to.
 */
#include <qzSceneGraph/qz3DViewCoreInterface.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCoreCameraFrame.h>
#include <qzSceneGraph/qzCollectObjectsOfType.h>
#include <qzSceneGraph/qzEngineClock.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzMaterialStateUtils.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>

#include <qzSystem/qzStampGenerator.h>
#include <qzSystem/qzTypeName.h>

#include "engine/qzCameraPlacement.h"

#include <algorithm>
#include <iostream>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace qz {

using V3 = Wm4::Vector3<float>;

namespace {
// A redraw policy that stopped drawing for longer than this lets the views
// recycle the last frame.
constexpr double kRecycleAfterMs = 250.0;
// The scene's dirtiness flag for a rendering-mode change.
constexpr std::uint32_t kRenderingModeFlag = 0x40;
} // namespace

RenderingMode::RenderingMode(const std::string& name, const std::string& description)
    : mName(name), mDescription(description.empty() ? "No description" : description) {}

// The pipeline and the statistics collector are owned and deleted by the engine's destructor. The
// view is not owned; its mViewOf points back here, and setView keeps both ends in step.
struct qzEngineInterface::Private {
  bool useViewGlContext = false;
  RenderingMode renderingMode;
  std::vector<RenderingMode> renderingModes;
  qz3DViewCoreInterface* view = nullptr;
  Wm4::Vector2<int> contextSize{800, 600};
  Wm4::Vector2<int> viewportSize{800, 600};
  Wm4::Vector2<int> viewportOrigin{0, 0};
  qzCamera::ConstantFovPolicy fovPolicy = qzCamera::CONSTANT_VERTICAL_FOV;
  qzGenericPassPipeline* pipeline = new qzGenericPassPipeline();
  qzStatisticsCollector* statistics = new qzStatisticsCollector();
  // Time of the first skipped draw of a pause, meaningful only while idle is true.
  double idleSinceMs = 0.0;
  // Draws allowed per change before drawing stops; a negative value sets no limit.
  std::int32_t drawLimit = -1;
  std::int32_t drawsSinceChange = 0;
  bool enabled = true;
  // While set, and with statistics off, no new frame is drawn until restorePreviousFrame or
  // resizeContext marks the last one as consumed.
  bool computeOnlyIfConsumed = true;
  // Starts as true, since the first frame has no predecessor to wait for.
  bool previousFrameConsumed = true;
  bool wireframe = false;
  bool backFaceCulling = true;
  bool redrawRequested = true;
  bool idle = false;
  StampGenerator stamps;
  /// The renderer this engine installed, owned.
  qzHardwareRendererInterface* renderer = nullptr;
  /// Demangled controller type names, for the statistics.
  std::unordered_map<std::type_index, std::string> typeNames;

  // Demangles once per controller type: try_emplace adds an empty string and tells whether the key
  // is new. The returned reference survives later insertions, because a rehash does not move the
  // elements of an unordered_map.
  const std::string& typeName(const qzGenericControllerInterface& controller) {
    auto [where, added] = typeNames.try_emplace(std::type_index(typeid(controller)));
    if (added) where->second = qzRuntimeTypeName(typeid(controller));
    return where->second;
  }
};

qzEngineInterface::qzEngineInterface() : d(std::make_unique<Private>()) {
  d->pipeline->setStatisticsCollector(d->statistics);
}

qzEngineInterface::~qzEngineInterface() {
  // The view does not own its engine and may outlive it: it is told first,
  // so that no paint or resize reaches the engine once it is gone. A view
  // that went first has already taken itself off (its base destructor).
  if (qz3DViewCoreInterface* view = d->view) {
    setView(nullptr);
    // The view may have been given another engine in the meantime, and that one must stay.
    if (view->getEngine() == this) view->setEngine(nullptr);
  }
  delete mRenderingContext;
  mRenderingContext = nullptr;
  // Drops the pointers only; the engine does not delete its controllers.
  mControllers.clear();
  // The constructor gave the pipeline the statistics collector, so the collector is deleted after
  // it.
  delete d->pipeline;
  d->pipeline = nullptr;
  // Another engine may have installed its own renderer since: only ours is
  // finalised, uninstalled and deleted.
  if (d->renderer) {
    if (qzRendererInterface::GetHardwareRenderer() == d->renderer) {
      qzRendererInterface::FinalizeRenderer();
      qzRendererInterface::SetHardwareRenderer(nullptr);
    }
    delete d->renderer;
    d->renderer = nullptr;
  }
  delete d->statistics;
  d.reset();
  // d is gone by now, so nothing triggered by these releases may call an engine method that reads
  // it.
  if (mCameraNode) mCameraNode->DecrementReferences();
  if (mScene) mScene->DecrementReferences();
}

// Takes ownership of the renderer and makes it the global one. The engine's earlier renderer is
// first uninstalled, if it is still the global one, and then deleted, so the global pointer does
// not dangle. Passing the same renderer again skips the deletion and only installs it anew; null
// leaves no global renderer.
void qzEngineInterface::installHardwareRenderer(qzHardwareRendererInterface* renderer) {
  if (d->renderer && d->renderer != renderer) {
    if (qzRendererInterface::GetHardwareRenderer() == d->renderer) qzRendererInterface::SetHardwareRenderer(nullptr);
    delete d->renderer;
  }
  d->renderer = renderer;
  qzRendererInterface::SetHardwareRenderer(renderer);
}

// ------------------------------------------------------------------ base slots

// Controllers may install or remove controllers while they are called, so
// the list is walked by index: a reallocated or shortened list is read anew
// at each step instead of through stale iterators.
namespace {
// The size is read at every step, so a controller added behind the current position is still
// called in the same pass.
template <class Call> void forEachController(const std::vector<qzGenericControllerInterface*>& controllers, Call call) {
  for (std::size_t i = 0; i < controllers.size(); ++i) call(controllers[i]);
}
} // namespace

void qzEngineInterface::newPipeline() {
  forEachController(mControllers, [](qzGenericControllerInterface* controller) { controller->newPipeline(); });
}
void qzEngineInterface::setCoreNumber(unsigned) {}
void qzEngineInterface::setResolutions(int, int, int, int) {}
void qzEngineInterface::tagAnimatedObject(const std::string&) {}
void qzEngineInterface::computeScene() {}
void qzEngineInterface::storeGLAttribs() {}
void qzEngineInterface::restoreGLAttribs() {}
void qzEngineInterface::privateUpdateScene() {}
// A false result makes drawOneFrame give up before any beforeDraw call; the pending redraw request
// then stays set.
bool qzEngineInterface::preDraw() { return true; }
void qzEngineInterface::postDraw() {}
// Takes no picture and leaves the pointer untouched. The overload with a path starts from null, so
// with this version it saves nothing and returns false.
bool qzEngineInterface::screenShot(qzImage*&) { return false; }
void qzEngineInterface::requestRedraw() { d->redrawRequested = true; }

// The new scene is referenced before the old one is released, so it survives even if the old one
// was all that kept it alive. Null detaches the scene, after which updateEngine returns at once.
void qzEngineInterface::setScene(qzScene* scene) {
  if (scene == mScene) return;
  if (scene) scene->IncrementReferences();
  if (mScene) mScene->DecrementReferences();
  mScene = scene;
}

bool qzEngineInterface::getPickedItem(int, int, qzCoreGPUPickingListener*, bool, bool, void*) const {
  std::cout << "Hardware screen picking is not available in qzEngineInterface" << std::endl;
  return false;
}

void qzEngineInterface::getContextSize(int& width, int& height) const {
  width = d->contextSize[0];
  height = d->contextSize[1];
}
const Wm4::Vector2<int>& qzEngineInterface::getContextSize() const { return d->contextSize; }
void qzEngineInterface::getViewport(int& width, int& height) const {
  width = d->viewportSize[0];
  height = d->viewportSize[1];
}
void qzEngineInterface::getViewport(Wm4::Vector2<int>& origin, Wm4::Vector2<int>& size) const {
  origin = d->viewportOrigin;
  size = d->viewportSize;
}

// ------------------------------------------------------------------ accessors

const qzCamera* qzEngineInterface::getCamera() const { return mCameraNode ? mCameraNode->getCamera() : nullptr; }
bool qzEngineInterface::isUseViewGlContext() const { return d->useViewGlContext; }
void qzEngineInterface::setUseViewGlContext(bool use) { d->useViewGlContext = use; }
qz3DViewCoreInterface* qzEngineInterface::getView() const { return d->view; }
// Keeps the link one to one: the view held so far loses its back pointer, and a view taken from
// another engine is removed there. The engine stored in the view itself is not changed here.
void qzEngineInterface::setView(qz3DViewCoreInterface* view) {
  if (d->view == view) return;
  if (d->view) d->view->mViewOf = nullptr;
  d->view = view;
  if (!view) return;
  // The view's former engine draws into it no more.
  if (view->mViewOf) view->mViewOf->d->view = nullptr;
  view->mViewOf = this;
}
bool qzEngineInterface::hasView() const { return d->view != nullptr; }
qzCamera::ConstantFovPolicy qzEngineInterface::getConstantFovOrientation() const { return d->fovPolicy; }
void qzEngineInterface::setConstantFovOrientation(qzCamera::ConstantFovPolicy policy) { d->fovPolicy = policy; }
qzGenericPassPipeline* qzEngineInterface::getPipeline() const { return d->pipeline; }
// Returns the former pipeline without deleting it, so the caller has to take care of it, while the
// new one will be deleted by the destructor. Null is allowed, and the methods here that use the
// pipeline test for it.
qzGenericPassPipeline* qzEngineInterface::setPipeline(qzGenericPassPipeline* pipeline) {
  qzGenericPassPipeline* previous = d->pipeline;
  d->pipeline = pipeline;
  return previous;
}
qzStatisticsCollector* qzEngineInterface::getStatCollector() const { return d->statistics; }
std::int32_t qzEngineInterface::getNbDrawAfterLastChange() const { return d->drawLimit; }
void qzEngineInterface::setNbDrawAfterLastChange(std::int32_t count) { d->drawLimit = count; }
bool qzEngineInterface::isEnabled() const { return d->enabled; }
void qzEngineInterface::setEnabled(bool enabled) { d->enabled = enabled; }
bool qzEngineInterface::isComputeFrameOnlyIfPreviousWasConsumed() const { return d->computeOnlyIfConsumed; }
void qzEngineInterface::setComputeFrameOnlyIfPreviousWasConsumed(bool value) { d->computeOnlyIfConsumed = value; }
bool qzEngineInterface::getWireframe() const { return d->wireframe; }
void qzEngineInterface::setWireframe(bool wireframe) { d->wireframe = wireframe; }
bool qzEngineInterface::getBackFaceCulling() const { return d->backFaceCulling; }
void qzEngineInterface::setBackFaceCulling(bool culling) { d->backFaceCulling = culling; }
Stamp qzEngineInterface::generateStamp() { return d->stamps.generateStamp(); }

// Without a pipeline the list is emptied, so the caller does not read entries of an earlier call.
void qzEngineInterface::getAllVisibleSetProducers(std::vector<qzVisibleSetProducer*>& producers) {
  if (d->pipeline)
    d->pipeline->getAllVisibleSetProducers(producers);
  else
    producers.clear();
}

void qzEngineInterface::clearAllVisibleSetProducers(bool releaseMemory) {
  if (d->pipeline) d->pipeline->clearAllVisibleSetProducers(releaseMemory);
}

// Succeeds only if the picture was taken, an I/O manager exists and the save worked. An image set
// by the other overload belongs to this method, which deletes it on failure too.
bool qzEngineInterface::screenShot(const std::string& path) {
  qzImage* image = nullptr;
  const bool taken = screenShot(image);
  bool saved = false;
  if (taken && image && qzIoManager::exists())
    saved = qzIoManager::edit().editImageIOManager().saveImage(*image, path);
  delete image;
  return taken && saved;
}

// ------------------------------------------------------------------ controllers

void qzEngineInterface::installController(qzGenericControllerInterface* controller) {
  if (!controller) return;
  // A controller already in the list is not added twice, but the sort below still runs and so
  // picks up a changed priority.
  if (std::find(mControllers.begin(), mControllers.end(), controller) == mControllers.end())
    mControllers.push_back(controller);
  // Stable, so that controllers of equal priority run in installation order.
  std::stable_sort(mControllers.begin(), mControllers.end(),
                   [](const qzGenericControllerInterface* a, const qzGenericControllerInterface* b) { return *a < b; });
}

// Takes the controller off the list without deleting it; one that is not listed is ignored.
void qzEngineInterface::removeController(qzGenericControllerInterface* controller) {
  auto found = std::find(mControllers.begin(), mControllers.end(), controller);
  if (found != mControllers.end()) mControllers.erase(found);
}

// Tells each controller to clear itself. Nothing is taken off the list here.
void qzEngineInterface::clearControllers() {
  forEachController(mControllers, [](qzGenericControllerInterface* controller) { controller->clearController(); });
}

// ------------------------------------------------------------------ frame

void qzEngineInterface::updateEngine() {
  if (!mScene) return;
  // The context is made current ahead of the scene update, so controllers find it in place as well
  // as the draw.
  if (d->view && d->useViewGlContext) d->view->makeCurrent();
  mScene->UpdateGS_Flags();
  updateScene();
  // A controller may have taken the scene away.
  if (!mScene) return;
  // Flags left after the update count as a change. A finished draw cleans them, so an unchanged
  // scene stops asking, while a skipped draw leaves them set and the request is renewed at the
  // next call.
  if (mScene->getDirtinessFlags() != 0) d->redrawRequested = true;
  // Read once, so that startDrawFrame and endDrawFrame stay paired even if the level changes
  // during the draw.
  const bool statistics = d->statistics && d->statistics->getInfoLevel() != 0;
  if (statistics) d->statistics->startDrawFrame();
  if (needOpenGL()) {
    storeGLAttribs();
    drawOneFrame();
    restoreGLAttribs();
  } else {
    drawOneFrame();
  }
  // With statistics on, the view is redrawn after every update, even if no new frame was computed.
  // Otherwise it is asked only while a drawn frame waits to be consumed and the view is visible.
  if (statistics) {
    d->statistics->endDrawFrame(this);
    if (d->view) d->view->redraw();
  } else if (!d->previousFrameConsumed && d->view && d->view->isVisible()) {
    d->view->redraw();
  }
}

// Calls the enabled controllers in list order and refreshes the scene's flags after each one, so
// the next sees its changes; the engine's private update follows. Level 0 does this without
// timing. Other levels run the same steps under stopwatches, and levels 2 and 3 also record one
// entry per controller.
void qzEngineInterface::updateScene() {
  if (mRenderingContext) {
    mRenderingContext->beforeControllerUpdate();
    mRenderingContext->mUpdateFlag = false;
  }
  const int level = d->statistics ? d->statistics->getInfoLevel() : 0;
  if (level == 0) {
    if (mScene)
      forEachController(mControllers, [this](qzGenericControllerInterface* controller) {
        // Controllers run only with a scene, which one of them may remove.
        if (!mScene || !controller->isControllerEnabled()) return;
        controller->updateController(mRenderingContext);
        if (mScene) mScene->UpdateGS_Flags();
      });
    // Runs even if there is no scene or a controller has just removed it, so an implementation
    // must cope with a null mScene.
    privateUpdateScene();
    return;
  }
  const bool perItem = level == 2 || level == 3;
  d->statistics->startUpdateScene();
  qzEngineStopwatch total;
  total.start();
  if (mScene)
    forEachController(mControllers, [this, perItem](qzGenericControllerInterface* controller) {
      // A controller that did not run keeps -1, which tells it apart in the statistics from one
      // that took 0 ms. It still gets an entry at levels 2 and 3.
      float timeMs = -1.0f;
      if (mScene && controller->isControllerEnabled()) {
        qzEngineStopwatch timer;
        timer.start();
        controller->updateController(mRenderingContext);
        if (mScene) mScene->UpdateGS_Flags();
        timer.stop();
        timeMs = float(timer.elapsedMs());
      }
      if (perItem)
        d->statistics->addSceneUpdateStats(d->typeName(*controller), timeMs, controller->getStats());
    });
  qzEngineStopwatch privateTimer;
  privateTimer.start();
  privateUpdateScene();
  privateTimer.stop();
  if (perItem) d->statistics->addSceneUpdateStats("Engine scene private update", float(privateTimer.elapsedMs()), "");
  total.stop();
  // The total also covers the flag updates and the recording of entries, so it can exceed the sum
  // of the single times.
  d->statistics->addStats("", "Update scene", float(total.elapsedMs()), "");
}

void qzEngineInterface::drawOneFrame() {
  if (!isReady()) return;
  // A new request restarts the count, so a change during the remaining draws grants the full
  // number again.
  if (d->redrawRequested) d->drawsSinceChange = 0;
  const bool statistics = d->statistics && d->statistics->getInfoLevel() != 0;
  // With a limit of 3, a request leads to draws at counts 0, 1 and 2, and the next call finds 3 <
  // 3 false and skips. With a limit of 0 a request still gets its one draw.
  const bool wanted = d->redrawRequested || d->drawLimit < 0 || d->drawsSinceChange < d->drawLimit;
  const bool presented = d->previousFrameConsumed || !d->computeOnlyIfConsumed;
  // Statistics override both conditions, so each call goes on to preDraw and the figures keep
  // coming.
  if (!statistics && !(wanted && presented)) {
    // Only the first skip of a pause stores the time; later ones must not move it, or
    // isRecyclingLastDraw would never see the pause grow.
    if (!d->idle) {
      d->idle = true;
      d->idleSinceMs = qzEngineClock::NowMs();
    }
    return;
  }
  d->idle = false;
  if (!preDraw()) return;
  forEachController(mControllers, [this](qzGenericControllerInterface* controller) {
    if (controller->isControllerEnabled()) controller->beforeDraw(mRenderingContext);
  });
  privateDraw();
  ++d->drawsSinceChange;
  // Cleared after the draw, so a request made by beforeDraw or privateDraw is taken as answered by
  // this frame. One made in postDraw survives and counts for the next.
  d->redrawRequested = false;
  d->previousFrameConsumed = false;
  postDraw();
  // Comes last so that the draw steps can still read the flags of what changed.
  if (mScene) mScene->Clean_Flags();
}

// Reports the last frame as consumed, which lets drawOneFrame compute another one when
// computeOnlyIfConsumed is set.
void qzEngineInterface::restorePreviousFrame() {
  d->previousFrameConsumed = true;
  privateRestorePreviousFrame();
}

// True once draws have been skipped for more than 250 ms: a pause that began at 1000 ms counts
// after 1250 ms. The next call that gets past the skip test in drawOneFrame ends it.
bool qzEngineInterface::isRecyclingLastDraw() const {
  return d->idle && qzEngineClock::NowMs() - d->idleSinceMs > kRecycleAfterMs;
}

// ------------------------------------------------------------------ rendering modes

RenderingMode qzEngineInterface::getRenderingMode() const { return d->renderingMode; }
const std::vector<RenderingMode>& qzEngineInterface::getRenderingModeList() const { return d->renderingModes; }

// A mode equal to a listed one is reported and dropped. The first mode added becomes the current
// one by assignment alone: the pipeline is not switched and no controller is told.
void qzEngineInterface::addRenderingMode(RenderingMode mode) {
  if (std::find(d->renderingModes.begin(), d->renderingModes.end(), mode) != d->renderingModes.end()) {
    std::cerr << "Error there is already a Rendering mode with this name" << std::endl;
    return;
  }
  d->renderingModes.push_back(mode);
  if (d->renderingModes.size() == 1) d->renderingMode = mode;
}

void qzEngineInterface::clearRenderingMode() {
  d->renderingModes.clear();
  d->renderingMode = RenderingMode();
}

// Built anew from the pipeline's configurations at each call. getRenderingModeList returns the
// stored list instead, which follows the pipeline only when updateRenderingModes is called.
std::vector<RenderingMode> qzEngineInterface::getRenderingModes() const {
  std::vector<RenderingMode> modes;
  if (d->pipeline)
    for (const qzGenericPassPipeline::Configuration& configuration : d->pipeline->getConfigurations())
      modes.emplace_back(configuration.getName(), configuration.getDescription());
  return modes;
}

// The current mode is reset too and becomes the first configuration, whichever mode was current
// before.
void qzEngineInterface::updateRenderingModes() {
  clearRenderingMode();
  for (const RenderingMode& mode : getRenderingModes()) addRenderingMode(mode);
}

bool qzEngineInterface::setRenderingMode(std::string name) {
  if (mScene) mScene->setDirty(kRenderingModeFlag, false, false);
  auto found = std::find(d->renderingModes.begin(), d->renderingModes.end(), name);
  // An unknown name leaves the current mode and the pipeline's configuration as they were.
  if (found == d->renderingModes.end()) return false;
  d->renderingMode = *found;
  onRenderingModeChange(d->renderingMode);
  requestRedraw();
  return true;
}

// The configuration is activated before newPipeline tells the controllers, so they find the new
// one in place.
void qzEngineInterface::onRenderingModeChange(RenderingMode mode) {
  if (d->pipeline) d->pipeline->activateConfiguration(mode.getName(), true);
  newPipeline();
}

void qzEngineInterface::setNextRenderingMode() {
  const std::vector<RenderingMode>& modes = d->renderingModes;
  if (modes.empty()) return;
  // A current mode that is not listed is followed by the first one.
  auto found = std::find(modes.begin(), modes.end(), d->renderingMode);
  // Wraps around at the end: of A, B and C, C is followed by A. A single mode is followed by
  // itself and set again.
  auto next = (found == modes.end() || found + 1 == modes.end()) ? modes.begin() : found + 1;
  setRenderingMode(next->getName());
}

// ------------------------------------------------------------------ camera

void qzEngineInterface::updateCamera() {
  if (!mCameraNode) return;
  mCameraNode->setDirty(qzSpatial::SF_CAMERA, true, false);
  if (!mCameraNode->getCamera()) return;
  const int width = d->viewportSize[0];
  const int height = d->viewportSize[1];
  // An empty viewport gives a ratio of 1 rather than a division by zero or a ratio of 0; 800 by
  // 600 gives 1.333.
  const float aspect = (width == 0 || height == 0) ? 1.0f : float(width) / float(height);
  mCameraNode->editCamera(false, false)->SetAspectRatio(aspect, d->fovPolicy);
}

// Safe ownership needs the new node referenced before the old one is released. The camera is
// updated even when the node is the same, so a repeated call brings the aspect ratio back in line
// with the viewport.
void qzEngineInterface::setCameraNode(qzCameraNode* node) {
  if (node != mCameraNode) {
    if (node) node->IncrementReferences();
    if (mCameraNode) mCameraNode->DecrementReferences();
    mCameraNode = node;
  }
  updateCamera();
}

// Counts the last frame as consumed and requests another, so the next draw need not wait for the
// view. The aspect ratio comes from the viewport, which stays as it is; call setViewport to change
// it.
void qzEngineInterface::resizeContext(const Wm4::Vector2<int>& size) {
  d->contextSize = size;
  d->previousFrameConsumed = true;
  d->redrawRequested = true;
  updateCamera();
}

void qzEngineInterface::setViewport(const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& size) {
  d->viewportOrigin = origin;
  d->viewportSize = size;
  updateCamera();
}

// The node stores a local translation, so a world location goes through the inverse of the
// parent's transform. Under a parent that only translates by (10, 0, 0), the world point (12, 0,
// 0) is stored as (2, 0, 0).
void qzEngineInterface::setCameraLocation(const V3& location, bool localSpace, bool markChanged) {
  if (!mCameraNode) return;
  V3 local = location;
  if (!localSpace) local = detail::toParentSpace(*mCameraNode, local, true);
  mCameraNode->setLocalTranslate(local, markChanged);
}

// World axes are converted as directions, so the parent's translation has no effect on them. This
// method neither normalises them nor makes them orthogonal; that is up to the caller.
void qzEngineInterface::setCameraAxis(const V3& dVector, const V3& uVector, const V3& rVector, bool localSpace,
                                      bool markChanged) {
  if (!mCameraNode) return;
  V3 axes[3] = {dVector, uVector, rVector};
  if (!localSpace)
    for (V3& axis : axes) axis = detail::toParentSpace(*mCameraNode, axis, false);
  // Only the last setter passes markChanged on, so a change is reported once and with all three
  // axes in place.
  mCameraNode->setLocalDVector(axes[0], false);
  mCameraNode->setLocalUVector(axes[1], false);
  mCameraNode->setLocalRVector(axes[2], markChanged);
}

void qzEngineInterface::setCameraFrame(const V3& location, const V3& dVector, const V3& uVector, const V3& rVector,
                                       bool localSpace, bool markChanged) {
  // The location is set without a report; the axes that follow carry markChanged for the whole
  // frame.
  setCameraLocation(location, localSpace, false);
  setCameraAxis(dVector, uVector, rVector, localSpace, markChanged);
}

void qzEngineInterface::setCameraFrame(const qzCoreCameraFrame& frame, bool localSpace, bool markChanged) {
  V3 dVector, uVector, rVector;
  frame.getCamVectors(dVector, uVector, rVector);
  setCameraFrame(frame.mLocation, dVector, uVector, rVector, localSpace, markChanged);
}

// An orthographic camera is left alone, as it has no field of view. The overload with four sides
// accepts both kinds.
void qzEngineInterface::setCameraFrustum(float fov, float aspect, float nearPlane, float farPlane, bool markChanged) {
  if (!mCameraNode || !mCameraNode->getCamera() || !mCameraNode->getCamera()->isPerspective()) return;
  mCameraNode->editCamera(markChanged, markChanged)->SetFrustum(fov, aspect, nearPlane, farPlane);
}

void qzEngineInterface::setCameraFrustum(float rMin, float rMax, float uMin, float uMax, float nearPlane,
                                         float farPlane, bool markChanged) {
  if (!mCameraNode || !mCameraNode->getCamera()) return;
  mCameraNode->editCamera(markChanged, markChanged)->SetFrustum(rMin, rMax, uMin, uMax, nearPlane, farPlane);
}

void qzEngineInterface::setCameraNearFar(float nearPlane, float farPlane, bool markChanged) {
  const qzCamera* camera = getCamera();
  if (!camera) return;
  float rMin, rMax, uMin, uMax, dMin, dMax;
  camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
  const bool perspective = camera->isPerspective();
  // In a perspective view a zero near plane would either divide by zero or shrink the sides to
  // nothing, from which no later scaling could recover them.
  if (perspective && (nearPlane == 0.0f || dMin == 0.0f)) return;
  if (nearPlane == dMin && farPlane == dMax) return;
  if (perspective) {
    // The sides are measured on the near plane, so they scale with it to keep the opening angle:
    // rMax of 0.5 at near 1 becomes 0.05 at near 0.1. Orthographic sides do not depend on the
    // distance and stay.
    const float scale = nearPlane / dMin;
    rMin *= scale;
    rMax *= scale;
    uMin *= scale;
    uMax *= scale;
  }
  mCameraNode->editCamera(markChanged, markChanged)->SetFrustum(rMin, rMax, uMin, uMax, nearPlane, farPlane);
}

void qzEngineInterface::setCameraPerspective(bool perspective, bool markChanged) {
  if (!getCamera()) return;
  mCameraNode->editCamera(markChanged, markChanged)->setPerspective(perspective);
}

namespace {
/// The perspective frustum as an angle when it is symmetric; an asymmetric
/// one keeps its sides and takes the new planes through setCameraNearFar.
struct PerspectiveFit {
  // Use the angle and aspect only when symmetric is true; the two planes are filled in either
  // case.
  float fov = 0, aspect = 0, nearPlane = 0, farPlane = 0;
  bool symmetric = false;
  explicit PerspectiveFit(const qzCamera& camera) {
    symmetric = camera.GetFrustum(fov, aspect, nearPlane, farPlane);
    if (!symmetric) {
      nearPlane = camera.GetDMin();
      farPlane = camera.GetDMax();
    }
  }
};
} // namespace

// Frames the object's bounding sphere from 1.3 radii away, looking along direction. With a radius
// of 10, the centre at the origin and direction (0, 1, 0), the camera stands at (0, -13, 0). An
// orthographic camera has its frustum refitted even when adaptFrustum is false.
void qzEngineInterface::centerCamera(qzSpatial* spatial, bool markChanged, const V3& direction, const V3& up,
                                     int width, int height, const V3&, bool adaptFrustum) {
  const qzCamera* camera = getCamera();
  // An empty bound has nothing to frame: its radius of -1 would put the
  // camera behind the centre and turn the frustum inside out.
  if (!camera || !spatial || !spatial->getWorldBound().isValid()) return;
  V3 dVector = direction;
  dVector.Normalize();
  const float radius = spatial->getWorldBound().getRadius();
  const V3 center = spatial->getWorldBound().getCenter();
  const V3 location = center - dVector * (1.3f * radius);
  // direction (0, 1, 0) with up (0, 0, 1) gives R = (1, 0, 0) and U = (0, 0, 1). For unit axes, up
  // must be a unit vector perpendicular to direction; a parallel one gives zero vectors.
  const V3 rVector = dVector.Cross(up);
  const V3 uVector = rVector.Cross(dVector);
  setCameraLocation(location, false, false);
  if (camera->isPerspective()) {
    // Here the axes are the last step and carry markChanged; when the frustum is fitted too, that
    // call reports the change instead.
    if (!adaptFrustum) {
      setCameraAxis(dVector, uVector, rVector, false, markChanged);
      return;
    }
    setCameraAxis(dVector, uVector, rVector, false, false);
    const PerspectiveFit fit(*camera);
    // Far is five radii and near a five-hundredth of that: a radius of 10 gives 50 and 0.1. The
    // sphere spans 0.3 to 2.3 radii from the camera and so lies between them. The floor keeps both
    // planes positive for a radius of 0.
    const float farPlane = std::max(2.0f * radius * 2.5f, 1e-9f);
    const float nearPlane = farPlane / 500.0f;
    if (fit.symmetric)
      setCameraFrustum(fit.fov, fit.aspect, nearPlane, farPlane, markChanged);
    else
      setCameraNearFar(nearPlane, farPlane, markChanged);
    return;
  }
  setCameraAxis(dVector, uVector, rVector, false, false);
  float w = float(width), h = float(height);
  // A -1 in either argument replaces both by the viewport's size, so the ratio never mixes two
  // sources.
  if (width == -1 || height == -1) {
    w = float(d->viewportSize[0]);
    h = float(d->viewportSize[1]);
  }
  float halfWidth = radius, halfHeight = radius;
  // An empty size keeps a square, rather than an infinite or NaN frustum.
  if (w > 0.0f && h > 0.0f) {
    // The shorter side spans the sphere and the longer one grows by the ratio, so nothing is cut
    // off or stretched: a radius of 10 at 800 by 600 gives half sizes of 13.33 and 10.
    if (w > h)
      halfWidth = radius * w / h;
    else
      halfHeight = radius * h / w;
  }
  setCameraFrustum(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.001f, 5.0f * radius, markChanged);
}

// Frames the whole scene from one radius away, on the surface of its bounding sphere. Unlike the
// overload for a single object, it uses direction and up as given, so they must be unit vectors
// perpendicular to each other.
void qzEngineInterface::centerCamera(bool markChanged, V3 direction, V3 up) {
  const qzCamera* camera = getCamera();
  if (!camera || !mScene || !mScene->getWorldBound().isValid()) return;
  const float radius = mScene->getWorldBound().getRadius();
  const V3 center = mScene->getWorldBound().getCenter();
  const V3 location = center - direction * radius;
  // Read before the frustum is replaced, because the new one keeps the old angle and the message
  // below prints the old planes.
  const PerspectiveFit old(*camera);
  // A radius of 10 gives a far plane of 50 and a near plane of 0.02.
  const float farPlane = std::max((radius + radius) * 2.5f, 1e-9f);
  // radius / 500 for every radius above the far plane's floor; a point scene
  // still gets a positive near plane, as a zero one would leave no field of
  // view to read back and every later fit would fail.
  const float nearPlane = farPlane / 2500.0f;
  V3 rVector = direction.Cross(up);
  rVector.Normalize();
  setCameraLocation(location, false, false);
  setCameraAxis(direction, up, rVector, false, false);
  // Both branches act on perspective cameras only; an orthographic one keeps its frustum.
  if (old.symmetric)
    setCameraFrustum(old.fov, old.aspect, nearPlane, farPlane, markChanged);
  else if (camera->isPerspective())
    setCameraNearFar(nearPlane, farPlane, markChanged);
  std::cout << "Center the camera\n"
            << "\tNew position :(" << location[0] << ";" << location[1] << ";" << location[2] << ")\n"
            << "\tNew near :" << nearPlane << ", Old near :" << old.nearPlane << std::endl
            << "\tNew far :" << farPlane << ", Old far :" << old.farPlane << std::endl;
}

// Moves only the far plane, so that the scene and its lights fit in; the near plane, the opening
// angle and the camera's place stay.
void qzEngineInterface::adaptCameraToScene(bool markChanged) {
  const qzCamera* camera = getCamera();
  if (!camera || !mScene) return;
  std::vector<qzLight*> lights;
  qzMaterialStateUtils::GetAllLights(mScene, lights, false);
  float lightReach = 0.0f;
  // Ignored lights and those whose getFarOn is 0 do not extend the reach.
  for (const qzLight* light : lights)
    if (light && !light->isIgnored() && light->getFarOn() != 0.0f)
      lightReach = std::max(lightReach, light->getFarAttenuationEnd());
  // lightReach starts at 0, so the radius of -1 of an empty bound never wins.
  const float reach = std::max(mScene->getWorldBound().getRadius(), lightReach);
  // An empty or point scene without a light reaches nowhere: a far plane of
  // 0 would lie before the near one.
  if (!(reach > 0.0f)) return;
  const PerspectiveFit fit(*camera);
  // Five times the reach: a scene radius of 10 with a light ending at 40 gives 200.
  const float farPlane = reach * 2.0f * 2.5f;
  if (fit.symmetric)
    setCameraFrustum(fit.fov, fit.aspect, fit.nearPlane, farPlane, markChanged);
  else if (camera->isPerspective())
    setCameraNearFar(fit.nearPlane, farPlane, markChanged);
}

// Searches below the scene's children and returns the first collected node with the name, so of
// several equal names only that one can be found. Without a camera node in the engine, or with an
// ignored scene, the result is null. No reference is added for the caller.
qzCameraNode* qzEngineInterface::findSceneCamera(const std::string& name) const {
  if (!mScene || !mCameraNode || mScene->isIgnored()) return nullptr;
  std::vector<qzCameraNode*> nodes;
  CollectOptions<qzCameraNode> options{nodes, false, true};
  for (int i = 0; i < mScene->getNbChildren(); ++i)
    if (qzSpatial* child = mScene->getChild(i)) collectObjectsOfType(child, options, nullptr);
  for (qzCameraNode* node : nodes)
    if (node->GetName() == name) return node;
  return nullptr;
}

// Moves the engine's own node to the pose of the found camera, passed on as world values; the
// frustum stays. The result is true as soon as the node exists, even if it has no camera and
// nothing moves.
bool qzEngineInterface::gotoCamera(const std::string& name, bool markChanged) {
  const qzCameraNode* found = findSceneCamera(name);
  if (!found) return false;
  if (const qzCamera* camera = found->getCamera()) {
    // Copies first: the target may be the engine's own node.
    const V3 location = camera->GetLocation();
    const V3 dVector = camera->GetDVector(), uVector = camera->GetUVector(), rVector = camera->GetRVector();
    setCameraLocation(location, false, false);
    setCameraAxis(dVector, uVector, rVector, false, markChanged);
  }
  return true;
}

// Makes the found node the engine's camera node, where gotoCamera only copies its pose. Through
// setCameraNode the engine takes a reference and fits the aspect ratio to the viewport.
bool qzEngineInterface::selectCamera(const std::string& name) {
  qzCameraNode* found = findSceneCamera(name);
  if (!found) return false;
  setCameraNode(found);
  return true;
}

} // namespace qz
