/*
 * Queues mouse events as they arrive and replays them once per frame against the gizmos found
 * under the scene root. updateController() refreshes the gizmo list, replays the queue, places the
 * gizmos for the camera and finally reports the moved ones to the listeners. During the replay a
 * press picks a gizmo as mActive, and moves and the release go to the translate, rotate or scale
 * controller that matches its mode. The public mouse calls answer at once whether a gizmo was hit,
 * using the placement of the last update.
 */
#include <qz3DManipulation/qzGizmoController.h>

#include "qzListenerList.h"

#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include <algorithm>

namespace qz {
namespace {

// Climbs the parent links starting with the spatial itself, so a root counts as hanging under
// itself. A null spatial or a null root gives false.
bool hangsUnder(const qzSpatial* spatial, const qzSpatial* root) {
  for (; spatial; spatial = spatial->getParent())
    if (spatial == root) return true;
  return false;
}

// Depth-first pre-order; an ignored spatial hides its whole subtree, a
// culled one does not.
void collectGizmos(qzSpatial* root, std::vector<qzPointer<qzGizmoNode>>& found) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    if (spatial->isIgnored()) walk.skipChildren();
    else if (spatial->IsDerived(qzGizmoNode::TYPE)) found.emplace_back(static_cast<qzGizmoNode*>(spatial));
  }
}

// The other modes have no kind controller to ask, so their nodes are left out of hit tests.
bool hasAxes(GizmoMode mode) { return mode == GIZMO_TRANSLATE || mode == GIZMO_ROTATE || mode == GIZMO_SCALE; }

} // namespace

qzGizmoController::qzGizmoController()
    : mRotate(std::make_unique<qzGizmoControllerRotate>()),
      mTranslate(std::make_unique<qzGizmoControllerTranslate>()),
      mScale(std::make_unique<qzGizmoControllerScale>()) {}

qzGizmoController::~qzGizmoController() = default;

// ------------------------------------------------------------------ queueing

void qzGizmoController::queue(int x, int y, int type) {
  // A host that stops the frames (disabled, or no engine update) must not
  // let the queue grow without end: only the last of consecutive moves
  // matters, since drags are measured from the press.
  if (type == EVENT_MOVE && mQueue.size() >= kQueueMergeThreshold && mQueue.back().type == EVENT_MOVE) {
    // Only the newest entry is overwritten, and only when it is a move too. Presses and releases
    // are still appended, so their order relative to the moves is kept.
    mQueue.back() = Event{x, y, type};
    return;
  }
  mQueue.push_back(Event{x, y, type});
}

Wm4::Vector2<float> qzGizmoController::getMousePos(int x, int y, int width, int height) {
  // An empty viewport has no inside: a position outside it picks nothing.
  if (width <= 0 || height <= 0) return Wm4::Vector2<float>(-1.0f, -1.0f);
  // Converts a pixel with y pointing down to the 0..1 range with y pointing up, measured at the
  // pixel's centre. In a 100 by 100 viewport, pixel (0, 0) becomes (0.005, 0.995).
  return Wm4::Vector2<float>((float(x) + 0.5f) / float(width), (float(height - y) - 0.5f) / float(height));
}

bool qzGizmoController::setMousePressed(const qzCamera& camera, int x, int y, int width, int height) {
  queue(x, y, EVENT_PRESS);
  // The caller needs an answer now, but the press itself is replayed in the next update. This test
  // therefore starts no drag; it only remembers the result for the moves and the release that
  // follow.
  mPressedOnGizmo = hasGizmo(camera, getMousePos(x, y, width, height), width, height);
  return mPressedOnGizmo;
}

bool qzGizmoController::setMouseReleased(int x, int y) {
  queue(x, y, EVENT_RELEASE);
  // Read before the reset, so the release gives the same answer as the press it ends.
  const bool answer = mPressedOnGizmo;
  mPressedOnGizmo = false;
  return answer;
}

bool qzGizmoController::setMousePos(int x, int y) {
  queue(x, y, EVENT_MOVE);
  return mPressedOnGizmo;
}

void qzGizmoController::clearControllerEvents() {
  mQueue.clear();
  mDragging = false;
  mPressedOnGizmo = false;
}

void qzGizmoController::clearController() {
  mQueue.clear();
  mManipulators.clear();
  mDragging = false;
  mPressedOnGizmo = false;
  mActive = nullptr;
}

// ------------------------------------------------------------------ listeners and queries

bool qzGizmoController::install3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener) {
  // The kind controllers report events of their own, such as the start and end of a rotation, so
  // each gets the listener too. The return value speaks only for this controller's list.
  mTranslate->install3DManipulatorMotionListener(listener);
  mRotate->install3DManipulatorMotionListener(listener);
  mScale->install3DManipulatorMotionListener(listener);
  return gizmo::addUnique(mListeners, listener);
}

bool qzGizmoController::uninstall3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener) {
  mTranslate->uninstall3DManipulatorMotionListener(listener);
  mRotate->uninstall3DManipulatorMotionListener(listener);
  mScale->uninstall3DManipulatorMotionListener(listener);
  return gizmo::removeFrom(mListeners, listener);
}

void qzGizmoController::setCenterOffset(qzGizmoNode* node, const Wm4::Vector3<float>& offset) {
  if (!node) return;
  node->setCenterOffset(offset);
  // Moving the centre counts as a motion, so listeners hear of it when the next update reaches its
  // reporting step.
  markMoved(node);
}

// The node only selects the controller, through its mode; the index is that controller's current
// pick, or -1 if there is none.
int qzGizmoController::getPickedAxeIndex(const qzGizmoNode* node) const {
  if (!node) return -1;
  switch (node->getMode()) {
  case GIZMO_TRANSLATE: return mTranslate->getPickedAxe();
  case GIZMO_ROTATE: return mRotate->getPickedAxe();
  case GIZMO_SCALE: return mScale->getPickedAxe();
  default: return -1;
  }
}

Wm4::ColorRGB qzGizmoController::getPickedAxeColor(const qzGizmoNode* node) const {
  const int axis = getPickedAxeIndex(node);
  // An index of -1 must not reach the three-entry colour table, so no pick gives black.
  return axis >= 0 && axis <= 2 ? qzGizmoNode::csColors[axis] : Wm4::ColorRGB::BLACK;
}

Wm4::ColorRGB qzGizmoController::getPickedAxeHighlightColor(const qzGizmoNode* node) const {
  const int axis = getPickedAxeIndex(node);
  return axis >= 0 && axis <= 2 ? qzGizmoNode::csColorsHighlight[axis] : Wm4::ColorRGB::BLACK;
}

Wm4::Vector3<float> qzGizmoController::getPickedWorldAxe(const qzGizmoNode* node) const {
  if (!node) return Wm4::Vector3<float>::ZERO;
  switch (node->getMode()) {
  case GIZMO_TRANSLATE: return mTranslate->getPickedWorldAxe();
  case GIZMO_ROTATE: return mRotate->getPickedWorldAxe();
  case GIZMO_SCALE: return mScale->getPickedWorldAxe();
  default: return Wm4::Vector3<float>::ZERO;
  }
}

// ------------------------------------------------------------------ picking

bool qzGizmoController::usable(const qzGizmoNode* node) const {
  // The list dates from the last update, and a node may have been detached since then. The parent
  // links are therefore checked again at the moment of the question.
  return node && hasAxes(node->getMode()) && hangsUnder(node, mSearchedRoot);
}

bool qzGizmoController::hasGizmo(const qzCamera& camera, const Wm4::Vector2<float>& mouse, int width,
                                 int height) const {
  for (const qzPointer<qzGizmoNode>& node : mManipulators) {
    if (!usable(node)) continue;
    // Translate and scale gizmos share one hit test; rings need their own. Being a query, the
    // rotate test leaves the picked axis and the highlight as they are.
    const bool over = node->getMode() == GIZMO_ROTATE
                          ? mRotate->isOver(node, camera, mouse, mPickTolerance, width, height)
                          : mTranslate->isOver(node, camera, mouse, mPickTolerance, width, height);
    if (over) return true;
  }
  return false;
}

// Picks and highlights in list order and stops at the first hit. Stopping matters: all nodes of a
// mode share one kind controller, so testing another node would overwrite the axis just picked.
qzGizmoNode* qzGizmoController::updateHover(const qzCamera& camera, const Wm4::Vector2<float>& mouse, int width,
                                            int height) {
  for (const qzPointer<qzGizmoNode>& node : mManipulators) {
    if (!node) continue;
    bool hit = false;
    switch (node->getMode()) {
    case GIZMO_TRANSLATE: hit = mTranslate->updateTranslateHover(node, camera, mouse, mPickTolerance, width, height); break;
    case GIZMO_ROTATE: hit = mRotate->updateRotateHover(node, camera, mouse, mPickTolerance, width, height); break;
    case GIZMO_SCALE: hit = mScale->updateScaleHover(node, camera, mouse, mPickTolerance, width, height); break;
    default: break;
    }
    if (hit) return node;
  }
  return nullptr;
}

// ------------------------------------------------------------------ replay

void qzGizmoController::setMousePressedImpl(const qzCamera& camera, int x, int y, int width, int height) {
  const Wm4::Vector2<float> mouse = getMousePos(x, y, width, height);
  // The hover test is repeated at the press position because the rotate controller's press handler
  // relies on the axis picked by it. Without this, a press with no preceding move would use an old
  // pick.
  mActive = updateHover(camera, mouse, width, height);
  if (mActive) {
    switch (mActive->getMode()) {
    case GIZMO_TRANSLATE: mTranslate->setMousePressed(mActive, camera, mouse); break;
    case GIZMO_ROTATE: mRotate->setMousePressed(mActive, camera, mouse, width, height); break;
    case GIZMO_SCALE: mScale->setMouseScalePressed(mActive, camera, mouse); break;
    default: break;
    }
    markMoved(mActive);
  }
  // Set even when nothing was hit. Moves with the button held then neither highlight gizmos nor
  // start a drag halfway through.
  mDragging = true;
}

void qzGizmoController::setMousePosImpl(const qzCamera& camera, int x, int y, int width, int height) {
  const Wm4::Vector2<float> mouse = getMousePos(x, y, width, height);
  if (!mDragging) {
    updateHover(camera, mouse, width, height);
    return;
  }
  if (!mActive) return;
  switch (mActive->getMode()) {
  case GIZMO_TRANSLATE: mTranslate->setMousePos(mActive, camera, mouse); break;
  case GIZMO_ROTATE: mRotate->setMousePos(mActive, camera, mouse, width, height); break;
  case GIZMO_SCALE: mScale->setMouseScalePos(mActive, camera, mouse); break;
  default: break;
  }
  markMoved(mActive);
}

void qzGizmoController::setMouseReleasedImpl(const qzCamera& camera, int x, int y, int width, int height) {
  const Wm4::Vector2<float> mouse = getMousePos(x, y, width, height);
  // Between drags the active node is only the hovered one: a release that
  // no press preceded must not end a drag (and report its transformation)
  // a second time.
  if (mDragging && mActive) {
    switch (mActive->getMode()) {
    case GIZMO_TRANSLATE: mTranslate->setMouseReleased(mActive, camera, mouse); break;
    case GIZMO_ROTATE: mRotate->setMouseReleased(mActive, camera, mouse, width, height); break;
    case GIZMO_SCALE: mScale->setMouseScaleReleased(mActive, camera, mouse); break;
    default: break;
    }
    markMoved(mActive);
  }
  mActive = nullptr;
  mDragging = false;
  // Picks afresh at the release position, so the highlight matches what is under the mouse now
  // that the drag is over.
  mActive = updateHover(camera, mouse, width, height);
}

// ------------------------------------------------------------------ frame

void qzGizmoController::rebuildManipulators(qzSpatial* root) {
  mManipulators.clear();
  collectGizmos(root, mManipulators);
}

void qzGizmoController::dropDetached(const qzSpatial* root) {
  // Remembered for two later uses: usable() checks nodes against it between frames, and the next
  // update compares it with its root to notice a change of scene.
  mSearchedRoot = root;
  // Null entries go as well, since a null node hangs under nothing.
  std::erase_if(mManipulators, [root](const qzPointer<qzGizmoNode>& node) { return !hangsUnder(node, root); });
  // A drag on a gizmo that left the scene ends with it.
  if (mActive && !hangsUnder(mActive, root)) mActive = nullptr;
}

void qzGizmoController::placeManipulators(const qzCamera& camera, int height) {
  for (const qzPointer<qzGizmoNode>& node : mManipulators) {
    if (!node || node->getMode() == GIZMO_NONE) continue;
    // Rotation uses the stored pivot; the other modes follow the current mean centre of the
    // reference objects.
    mCurrent.SetTranslate(node->getMode() == GIZMO_ROTATE ? node->getCenterRotationPosition()
                                                         : node->getCenterReferences());
    switch (mOrientation) {
    case ORIENTATION_PARENT: {
      // The parent's axes are used only when there is exactly one non-null reference object and it
      // has a parent. With two objects there may be two different parents, so the world axes are
      // used.
      const qzSpatial* single = nullptr;
      int count = 0;
      for (qzSpatial* object : node->getReferenceObjects())
        if (object) {
          single = object;
          ++count;
        }
      if (count == 1 && single->getParent()) {
        Wm4::Matrix3<float> rotation;
        qzGizmoNode::ExtractRotation(single->getParent()->getWorldTransform(), rotation);
        mCurrent.SetRotate(rotation);
      } else {
        mCurrent.SetRotate(Wm4::Matrix3<float>::IDENTITY);
      }
      break;
    }
    case ORIENTATION_WORLD: mCurrent.SetRotate(Wm4::Matrix3<float>::IDENTITY); break;
    case ORIENTATION_CAMERA:
      // The final argument makes the three camera vectors the columns of the matrix, so the
      // gizmo's axes run along right, up and view direction.
      mCurrent.SetRotate(Wm4::Matrix3<float>(camera.GetRVector(), camera.GetUVector(), camera.GetDVector(), true));
      break;
    case ORIENTATION_CUSTOM:
    // Replaces the whole frame, including the translation set above.
    case ORIENTATION_CUSTOM_OTHER: mCurrent = mCustom; break;
    }
    // The pixel size and viewport height go in with the camera on each update, so a zoom or a
    // resize is taken into account the next time the gizmos are placed.
    node->calculateFrameFromObjectWorldTranform(mCurrent, camera, node->getExpectedPixelSize(), height);
    node->updateCameraFacing(camera);
  }
}

void qzGizmoController::updateController(qzGenericRenderingContext* context) {
  qzEngineInterface* engine = context ? context->getEngine() : nullptr;
  if (!engine) return;
  // An explicitly set root takes precedence over the engine's scene.
  qzSpatial* root = mRoot ? static_cast<qzSpatial*>(mRoot) : static_cast<qzSpatial*>(engine->getScene());
  if (!root) {
    mManipulators.clear();
    mSearchedRoot = nullptr;
    mActive = nullptr;
    return;
  }
  // attachChild anywhere below marks the root with 0x40 until the engine
  // cleans the flags after drawing. Another root has its own gizmos, which
  // no flag may announce.
  if ((root->getDirtinessFlags() & qzSpatial::SF_WORLD_BOUND) || root != mSearchedRoot) rebuildManipulators(root);
  dropDetached(root);

  int width = 0, height = 0;
  engine->getViewport(width, height);
  const qzCamera* camera = engine->getCamera();
  // Without a camera no position can be interpreted. Queued events and pending motion reports stay
  // where they are for a later update.
  if (!camera) return;

  // Disabling stops only the replay: the queue is kept, and the gizmos are still placed and
  // pending motions reported below.
  if (mEnabled) {
    // Listeners are told during the replay and may queue events themselves
    // (a nested event loop): those wait for the next frame instead of
    // growing the queue under the loop.
    const std::vector<Event> events = std::move(mQueue);
    mQueue.clear();
    for (const Event& event : events) {
      switch (event.type) {
      case EVENT_PRESS: setMousePressedImpl(*camera, event.x, event.y, width, height); break;
      case EVENT_RELEASE: setMouseReleasedImpl(*camera, event.x, event.y, width, height); break;
      case EVENT_MOVE: setMousePosImpl(*camera, event.x, event.y, width, height); break;
      default: break;
      }
    }
  }

  // Comes after the replay, so a gizmo is placed according to where this frame's drag left its
  // objects.
  placeManipulators(*camera, height);

  // A listener may change the gizmos or uninstall listeners while it is
  // told: report from copies, and skip one uninstalled meanwhile.
  const std::map<qzGizmoNode*, qzPointer<qzGizmoNode>> moved = std::move(mMoved);
  mMoved.clear();
  for (const auto& entry : moved) {
    const qzPointer<qzGizmoNode>& node = entry.second;
    gizmo::notifyEach(mListeners, [&](qz3DManipulatorMotionListener* listener) { listener->onManipulatorMotion(node); });
  }
}

} // namespace qz
