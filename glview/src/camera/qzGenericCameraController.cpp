/*
 * Drives a camera node either by an animated move or by the current couple of input device and
 * camera mode. updateController() is the per-frame entry: a running move comes first and shuts out
 * user input, otherwise the mode moves by itself or is fed the device's deltas. Movement listeners
 * hear of a move or a stop on each update, while plain listeners hear only that an animated move
 * has finished. Couples live in a map by name, and mCurrent points into that map, so copying,
 * selecting and unregistering must keep the two in step.
 */
#include <qzGlView/qzGenericCameraController.h>

#include <qzGlView/qzCameraMovementListener.h>

#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzSpatial.h>

#include <Wm4/Math.h>
#include <Wm4/Quaternion.h>

#include <algorithm>
#include <cassert>
#include <sstream>

namespace qz {

namespace {

using V3 = Wm4::Vector3<float>;

/// The dirtiness a moved camera node carries down its subtree.
constexpr std::uint32_t kCameraMovedDirtiness = 4;

// Keeps the order of installation and ignores a second installation, so a listener is told once
// per event and one removal is enough.
template <typename T> void appendUnique(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <typename T> void eraseItem(std::vector<T*>& list, T* item) {
  auto found = std::find(list.begin(), list.end(), item);
  if (found != list.end()) list.erase(found);
}

/// A world value in the node's parent space (a point with translation, a
/// direction without). Without a parent the world is the parent space.
V3 toParentSpace(const qzCameraNode& node, const V3& value, bool isPoint) {
  const qzSpatial* parent = node.getParent();
  if (!parent) return value;
  qzGenericTransformation<float> inverse;
  // The inverse takes the parent's placement back out. With a parent moved by (10, 0, 0) and not
  // turned or scaled, the world point (12, 0, 0) becomes (2, 0, 0), while the direction (1, 0, 0)
  // stays as it is.
  parent->getWorldTransform().Inverse(inverse);
  return inverse.ApplyForward(value, isPoint);
}

/// Spherical interpolation along the shorter arc: the target is negated
/// when it lies on the far side of the start.
Wm4::Quaternion<float> shorterSlerp(const Wm4::Quaternion<float>& from, Wm4::Quaternion<float> to, float t) {
  // q and -q are the same rotation, but a negative dot product means the blend would take the long
  // way round.
  if (from.Dot(to) < 0.0f) to = -to;
  Wm4::Quaternion<float> result;
  result.Slerp(t, from, to);
  return result;
}

// Position and orientation have separate progress values, which lets the eased variant slow down
// the position alone. Neither value is clamped, so a position progress of 1.1 overshoots the
// target by a tenth of the way.
qzCoreCameraFrame interpolate(const qzCoreCameraFrame& from, const qzCoreCameraFrame& to, float positionT,
                              float rotationT) {
  qzCoreCameraFrame result;
  for (int i = 0; i < 3; ++i)
    result.mLocation[i] = from.mLocation[i] + (to.mLocation[i] - from.mLocation[i]) * positionT;
  result.mRotation = shorterSlerp(from.mRotation, to.mRotation, rotationT);
  return result;
}

} // namespace

// ------------------------------------------------------------------ values

float& qzGenericCameraController::MoveDelta::operator[](const int& index) {
  // The index must be 0 to 11; the assert checks this in debug builds only.
  assert(index >= 0 && index < 12);
  return mValues[static_cast<std::size_t>(index)];
}

const float& qzGenericCameraController::MoveDelta::operator[](const int& index) const {
  assert(index >= 0 && index < 12);
  return mValues[static_cast<std::size_t>(index)];
}

bool qzGenericCameraController::MoveDelta::operator==(const MoveDelta& other) const {
  for (std::size_t i = 0; i < mValues.size(); ++i)
    if (!(mValues[i] == other.mValues[i])) return false;
  return true;
}

std::string qzGenericCameraController::MoveDelta::toString() const {
  std::ostringstream text;
  // The classic locale keeps the decimal point and adds no digit grouping, whatever the global
  // locale is.
  text.imbue(std::locale::classic());
  text << "[ ";
  for (float value : mValues) text << value << ' ';
  text << ']';
  return text.str();
}

// The default is the identity for the first six values: each is read from its own slot with factor
// 1.
qzGenericCameraController::Translator::Translator() : mSources{0, 1, 2, 3, 4, 5} { mFactors.fill(1); }

// Output slot i takes the input slot named by mSources[i], times mFactors[i]. With source 2 and
// factor -1 for slot 0, an input of 5 in slot 2 gives -5 in slot 0. Slots 6 to 11 of the input are
// not carried over unless a source names them.
qzGenericCameraController::MoveDelta qzGenericCameraController::Translator::translate(MoveDelta delta) const {
  MoveDelta result;
  for (int i = 0; i < 6; ++i) result[i] = static_cast<float>(mFactors[static_cast<std::size_t>(i)]) *
                                          delta[mSources[static_cast<std::size_t>(i)]];
  return result;
}

qzGenericCameraController::CameraDevice::~CameraDevice() = default;
qzGenericCameraController::CameraMode::~CameraMode() = default;
qzGenericCameraController::Listener::~Listener() = default;

// ------------------------------------------------------------------ controller

qzGenericCameraController::qzGenericCameraController() = default;

qzGenericCameraController::qzGenericCameraController(const qzGenericCameraController& other)
    : qzGenericControllerInterface(other), mCameraNode(other.mCameraNode), mCouples(other.mCouples),
      mListeners(other.mListeners), mMovementListeners(other.mMovementListeners), mCurrentName(other.mCurrentName),
      mStartFrame(other.mStartFrame), mTargetFrame(other.mTargetFrame), mElapsed(other.mElapsed),
      mDuration(other.mDuration), mLinear(other.mLinear), mMoving(other.mMoving) {
  // The other object's mCurrent points into its own map, so the couple is looked up by name in
  // this one. The devices, modes and listeners themselves are shared by both controllers, not
  // duplicated.
  if (other.mCurrent) {
    auto found = mCouples.find(other.mCurrentName);
    mCurrent = found == mCouples.end() ? nullptr : &found->second;
  }
}

qzGenericCameraController& qzGenericCameraController::operator=(const qzGenericCameraController& other) {
  if (this != &other) {
    // The full copy is made before a member changes, so a failure while copying leaves this object
    // as it was. Its mCurrent already points into the map that is moved over below.
    qzGenericCameraController copy(other);
    qzGenericControllerInterface::operator=(other);
    mCameraNode = copy.mCameraNode;
    mCouples = std::move(copy.mCouples);
    // Node-based map: moving it keeps the addresses of its couples.
    mCurrent = copy.mCurrent;
    mListeners = std::move(copy.mListeners);
    mMovementListeners = std::move(copy.mMovementListeners);
    mCurrentName = std::move(copy.mCurrentName);
    mStartFrame = copy.mStartFrame;
    mTargetFrame = copy.mTargetFrame;
    mElapsed = copy.mElapsed;
    mDuration = copy.mDuration;
    mLinear = copy.mLinear;
    mMoving = copy.mMoving;
  }
  return *this;
}

qzGenericCameraController::~qzGenericCameraController() = default;

// The first registration of a name wins: a duplicate returns false and leaves the stored couple
// and the new device untouched. The mode may be null, the device may not.
bool qzGenericCameraController::registerCouple(const std::string& name, CameraDevice* device, CameraMode* mode,
                                               const Translator& translator) {
  assert(device);
  if (mCouples.count(name)) return false;
  mCouples.emplace(name, Couple{device, mode, translator});
  // A device stays disabled until setCurrentCouple() picks its couple.
  device->setEnabled(false);
  return true;
}

// The old couple is switched off before the new one is switched on, so choosing the current name
// again leaves it enabled. An unknown name leaves no couple current but does not clear
// mCurrentName; mCurrent is what tells whether a couple is active.
bool qzGenericCameraController::setCurrentCouple(const std::string& name) {
  if (mCurrent) {
    if (mCurrent->device) mCurrent->device->setEnabled(false);
    if (mCurrent->mode) mCurrent->mode->setEnabled(false);
  }
  auto found = mCouples.find(name);
  if (found == mCouples.end()) {
    mCurrent = nullptr;
    return false;
  }
  mCurrent = &found->second;
  if (mCurrent->device) mCurrent->device->setEnabled(true);
  if (mCurrent->mode) {
    mCurrent->mode->setEnabled(true);
    // setCameraNode() reaches only the current mode, so a newly chosen one has to be given the
    // node here.
    mCurrent->mode->setCameraNode(mCameraNode);
  }
  mCurrentName = name;
  return true;
}

bool qzGenericCameraController::unregisterCouple(const std::string& name) {
  auto found = mCouples.find(name);
  if (found == mCouples.end()) return false;
  if (name == mCurrentName) {
    // Must happen before the erase, which would leave mCurrent pointing at a destroyed couple.
    mCurrent = nullptr;
    mCurrentName.clear();
  }
  mCouples.erase(found);
  return true;
}

qzGenericCameraController::CameraDevice* qzGenericCameraController::getCurrentDevice() const {
  return mCurrent ? mCurrent->device : nullptr;
}

qzGenericCameraController::CameraMode* qzGenericCameraController::getCurrentMode() const {
  return mCurrent ? mCurrent->mode : nullptr;
}

void qzGenericCameraController::setCameraNode(qzCameraNode* node) {
  mCameraNode = node;
  if (mCurrent && mCurrent->mode) mCurrent->mode->setCameraNode(node);
}

void qzGenericCameraController::installListener(Listener* listener) { appendUnique(mListeners, listener); }
void qzGenericCameraController::removeListener(Listener* listener) { eraseItem(mListeners, listener); }
void qzGenericCameraController::installMovementListener(qzCameraMovementListener* listener) {
  appendUnique(mMovementListeners, listener);
}
void qzGenericCameraController::removeMovementListener(qzCameraMovementListener* listener) {
  eraseItem(mMovementListeners, listener);
}

void qzGenericCameraController::sendMoveInfo() {
  for (qzCameraMovementListener* listener : mMovementListeners) listener->moved();
}

void qzGenericCameraController::sendStopInfo() {
  // Runs on each idle update; passing false leaves it to the listener's quiet interval when the
  // stop is reported.
  for (qzCameraMovementListener* listener : mMovementListeners) listener->stopped(false);
}

// A positive duration only records the move, and later updates carry it out; it needs a node with
// a camera. The start is read from the camera as it stands, so a call during a move continues from
// there. A duration of zero or less cancels a running move and places the camera at once, without
// telling the listeners.
void qzGenericCameraController::moveTo(const qzCoreCameraFrame& frame, int durationMs) {
  if (durationMs > 0) {
    assert(mCameraNode && mCameraNode->getCamera());
    mMoving = true;
    mStartFrame = qzCoreCameraFrame(*mCameraNode->getCamera());
    mTargetFrame = frame;
    mElapsed = 0;
    mDuration = durationMs;
    return;
  }
  mMoving = false;
  if (!mCameraNode) return;
  // An instant move ends where an animated one would: the frame's position
  // and its orientation.
  placeCamera(frame);
}

void qzGenericCameraController::placeCamera(const qzCoreCameraFrame& frame) {
  // The location is set without marking the node, since setting the axes marks it once for both
  // changes.
  setCameraLocation(mCameraNode, frame.mLocation, false, false);
  V3 d, u, r;
  frame.getCamVectors(d, u, r);
  setCameraAxes(mCameraNode, d, u, r, false, true);
}

int qzGenericCameraController::getFrameTime(const qzGenericRenderingContext* context) const {
  return context ? static_cast<int>(context->mElapsedTimeMs) : 0;
}

void qzGenericCameraController::stepMove(int frameTimeMs) {
  // Input made during the move is dropped, so that it does not jolt the camera afterwards.
  if (mCurrent && mCurrent->device) mCurrent->device->clearDeltas();
  mElapsed += frameTimeMs;
  qzCoreCameraFrame frame;
  // moveTo() ensures mDuration is above zero, so the division is sound. After 100 of 400 ms t is
  // 0.25; from 400 ms on, the exact target is used, free of rounding.
  if (mElapsed < mDuration) {
    const float t = static_cast<float>(mElapsed) / static_cast<float>(mDuration);
    frame = mLinear ? interpolateLinear(mStartFrame, mTargetFrame, t) : interpolateEased(mStartFrame, mTargetFrame, t);
  } else {
    frame = mTargetFrame;
    // Cleared before the listeners are told, so a moveTo() made by one of them stays in force.
    mMoving = false;
    // A copy: a listener may remove itself when told.
    const std::vector<Listener*> listeners = mListeners;
    for (Listener* listener : listeners) listener->onMoveFinished();
  }
  if (mCameraNode) placeCamera(frame);
  sendMoveInfo();
}

void qzGenericCameraController::updateController(qzGenericRenderingContext* context) {
  const int frameTime = getFrameTime(context);
  if (mMoving) {
    stepMove(frameTime);
    return;
  }
  if (!mCurrent || !mCurrent->mode) {
    sendStopInfo();
    return;
  }
  // The mode's own movement has priority: if it moved, this frame's device input is discarded.
  // Otherwise each delta is offered to the mode, and one accepted delta is enough to count as a
  // move.
  bool moved = mCurrent->mode->updateMovements(frameTime);
  if (CameraDevice* device = mCurrent->device) {
    if (moved) {
      device->clearDeltas();
    } else {
      const std::vector<MoveDelta>& deltas = device->beginGetDeltas(frameTime);
      for (const MoveDelta& delta : deltas)
        if (mCurrent->mode->setDeltaInputs(delta)) moved = true;
      // Closes the read begun by beginGetDeltas(); the deltas are held by reference, so they are
      // used only between the two calls.
      device->endGetDeltas();
    }
  }
  if (moved && mCameraNode) {
    mCameraNode->setDirty(kCameraMovedDirtiness, true, false);
    sendMoveInfo();
  } else {
    sendStopInfo();
  }
}

// Covers the devices of all couples, not just the current one.
void qzGenericCameraController::clearController() {
  for (auto& [name, couple] : mCouples)
    if (couple.device) couple.device->clearDeltas();
}

void qzGenericCameraController::setCameraLocation(qzCameraNode* node, const V3& position, bool local, bool setDirty) {
  if (!node) return;
  node->setLocalTranslate(local ? position : toParentSpace(*node, position, true), setDirty);
}

void qzGenericCameraController::setCameraAxes(qzCameraNode* node, const V3& direction, const V3& up, const V3& right,
                                              bool local, bool setDirty) {
  if (!node) return;
  if (local) {
    node->setLocalDVector(direction, false);
    node->setLocalUVector(up, false);
    node->setLocalRVector(right, setDirty);
    return;
  }
  // The axes are directions, so the parent's translation must not affect them. The node is marked
  // only after the third axis, when the set is complete.
  node->setLocalDVector(toParentSpace(*node, direction, false), false);
  node->setLocalUVector(toParentSpace(*node, up, false), false);
  node->setLocalRVector(toParentSpace(*node, right, false), false);
  node->setDirty(kCameraMovedDirtiness, true, false);
}

qzCoreCameraFrame qzGenericCameraController::interpolateLinear(const qzCoreCameraFrame& from,
                                                               const qzCoreCameraFrame& to, float t) {
  return interpolate(from, to, t, t);
}

// The position follows 1 - (1 - t)², starting fast and slowing towards the target, while the
// orientation keeps the plain t. At t = 0.5 the position is 75% of the way and the rotation 50%.
qzCoreCameraFrame qzGenericCameraController::interpolateEased(const qzCoreCameraFrame& from,
                                                              const qzCoreCameraFrame& to, float t) {
  const double rest = 1.0 - static_cast<double>(t);
  return interpolate(from, to, static_cast<float>(1.0 - rest * rest), t);
}

} // namespace qz
