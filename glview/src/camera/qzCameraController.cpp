/*
 * Steers a camera from mouse, wheel and key input, either flying freely or orbiting a centre.
 * eventFilter only records input and starts or stops the updating; updateController, called once
 * per frame, turns the recorded state and the elapsed time into camera changes, which go through
 * the qzCameraUpdater. moveTo drives the camera by an animation of the "frame" property instead,
 * and two locks, body for location and head for orientation, decide which part of a frame is
 * applied. Both locks are dropped when the move ends. Speeds are per millisecond, since they are
 * multiplied by a time step in milliseconds.
 */
#include <qzGlView/qzCameraController.h>

#include "qzNavigationInput.h"
#include "qzSteadyClock.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>

#include <Wm4/Quaternion.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPropertyAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

using V3 = Wm4::Vector3<float>;
using Quat = Wm4::Quaternion<float>;

/// However long a frame gap, the camera moves as if it lasted this long.
constexpr std::int64_t kMaxStepMs = 50;
/// A fly drag must leave the press point by more than this before it turns.
constexpr int kDragThreshold = 10;
/// The glide to new arcball parameters.
constexpr int kArcballGlideMs = 500;
const V3 kWorldUp(0, 0, 1);

// Quaternion for a turn by angle, in radians, about axis. The axis is used as it is and must have
// unit length. A half turn about (0, 0, 1) gives (0, 0, 0, 1), apart from rounding.
Quat turn(float angle, const V3& axis) {
  const float s = std::sin(angle * 0.5f);
  return Quat(std::cos(angle * 0.5f), s * axis.X(), s * axis.Y(), s * axis.Z());
}

/// The arcball turns its three axes by the same rotation.
struct Axes {
  V3 d, u, r;
  Axes rotated(const Quat& q) const { return {q.Rotate(d), q.Rotate(u), q.Rotate(r)}; }
};

} // namespace

// State shared by the event handlers and the frame update. An arcballDistance of 0 or less means
// that the distance is measured from the camera's location, and arcballPending asks the next
// arcball update to glide to the current parameters. cameraChanged gathers the changes of a frame
// into one setDirty call.
struct qzCameraController::Data : detail::NavigationInput {
  const QPaintDevice* device = nullptr;
  float defaultTranslationSpeed = 0;
  float defaultRotationSpeed = 0;
  int wheel = 0;
  std::int64_t lastTick = 0;
  MovementBehaviour behaviour = Fly;
  V3 centre{0, 0, 0};
  V3 arcballAxis{0, 0, 1};
  float arcballDistance = 0;
  QPropertyAnimation animation;
  bool follow = false;
  bool cameraChanged = false;
  bool arcballPending = false;
  bool headLocked = false;
  bool bodyLocked = false;
  bool updateRunning = false;
  bool rollEnabled = true;
  bool allButtonsForArcball = false;
  bool rotateOnLeftInFly = true;

  // Wheel steps are consumed by the arcball only. Without this reset, those collected while flying
  // would become one sudden zoom after the switch.
  void clearInput() {
    wheel = 0;
    buttons = 0;
    pressX = pressY = currentX = currentY = 0;
    keys.clear();
  }
};

qzCameraController::qzCameraController(QObject* parent) : QObject(parent), mData(std::make_unique<Data>()) {
  // The animation interpolates the "frame" property: its type must be known.
  qzCameraFrame::Register();
}

qzCameraController::qzCameraController(qzCameraUpdater* updater, const QPaintDevice* device, float translationSpeed,
                                       float rotationSpeed, bool followCameraDirection, MovementBehaviour behaviour,
                                       QObject* parent)
    : qzCameraController(parent) {
  // The initial speeds are kept separately, because handleKeyPress returns to them when Plus and
  // Minus are held together.
  Data& d = *mData;
  d.device = device;
  d.defaultTranslationSpeed = translationSpeed;
  d.defaultRotationSpeed = rotationSpeed;
  d.follow = followCameraDirection;
  d.behaviour = behaviour;
  setCameraUpdater(updater);
  setTranslationSpeed(translationSpeed);
  setRotationSpeed(rotationSpeed);
  connect(&d.animation, &QAbstractAnimation::finished, this, &qzCameraController::moveToFinished);
}

// Calls the base version directly, which releases the node without the animation handling of the
// override.
qzCameraController::~qzCameraController() { qzCameraControllerInterface::setCameraNode(nullptr); }

std::int64_t qzCameraController::getTickMs() const { return detail::steadyNowMs(); }

void qzCameraController::setCameraNode(qzCameraNode* node) {
  QPropertyAnimation& animation = mData->animation;
  // Qt refuses a new target while the animation runs; it is this object
  // either way.
  if (animation.state() != QAbstractAnimation::Running) {
    animation.setTargetObject(nullptr);
    animation.setPropertyName(QByteArray());
  }
  qzCameraControllerInterface::setCameraNode(node);
  // Without a node, an animation that is not running is left with no target and no property name,
  // so it has nothing to write to.
  if (!node) return;
  if (animation.state() != QAbstractAnimation::Running) {
    animation.setTargetObject(this);
    animation.setPropertyName("frame");
  }
  node->setDirty(0, true, false);
  mData->cameraChanged = true;
}

void qzCameraController::setEnabled(bool enabled) {
  // Setting the same state again must not interrupt a drag or a held key, so input is dropped only
  // on a real change.
  if (enabled == isControllerEnabled()) return;
  setControllerEnabled(enabled);
  stopCurrentMove();
}

// ------------------------------------------------------------------ input

bool qzCameraController::eventFilter(QObject*, QEvent* event) {
  if (!isControllerEnabled() || !event) return false;
  Data& d = *mData;
  switch (event->type()) {
  case QEvent::Wheel: {
    const QPoint angle = static_cast<QWheelEvent*>(event)->angleDelta();
    // Steps add up until an arcball update consumes them, so several events between two frames are
    // not lost. The horizontal value counts only when the vertical one is 0.
    d.wheel += angle.y() != 0 ? angle.y() : angle.x();
    break;
  }
  case QEvent::MouseButtonPress:
    d.press(*static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseButtonRelease:
    // Releasing one button ends the whole drag, even if another is still down.
    d.buttons = 0;
    triggerOrStopUpdate();
    break;
  case QEvent::MouseMove:
    if (d.move(*static_cast<QMouseEvent*>(event))) triggerOrStopUpdate();
    break;
  case QEvent::KeyPress:
  case QEvent::KeyRelease: {
    auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeat would double the speed again and again while Plus is held.
    if (d.ignores(*key)) break;
    if (event->type() == QEvent::KeyRelease) {
      d.release(*key);
    } else {
      d.modifiers |= static_cast<int>(key->modifiers());
      handleKeyPress(key->key());
    }
    triggerOrStopUpdate();
    break;
  }
  default:
    break;
  }
  // Never consumes the event: the watched object still receives all its input.
  return false;
}

void qzCameraController::handleKeyPress(int key) {
  Data& d = *mData;
  switch (key) {
  case Qt::Key_Plus:
  case Qt::Key_Minus: {
    // Control selects the rotation speed, otherwise the translation speed is changed. Plus doubles
    // it and Minus halves it, so a speed of 0.01 becomes 0.02 or 0.005.
    const bool rotation = d.has(Qt::ControlModifier);
    const int other = key == Qt::Key_Plus ? Qt::Key_Minus : Qt::Key_Plus;
    if (d.held(other)) {
      // The opposite key held: back to the speed the controller was made with.
      d.keys.erase(other);
      if (rotation)
        setRotationSpeed(d.defaultRotationSpeed);
      else
        setTranslationSpeed(d.defaultTranslationSpeed);
      break;
    }
    const float scale = key == Qt::Key_Plus ? 2.0f : 0.5f;
    if (rotation)
      setRotationSpeed(getRotationSpeed() * scale);
    else
      setTranslationSpeed(getTranslationSpeed() * scale);
    d.keys.insert(key);
    break;
  }
  case Qt::Key_Left:
  case Qt::Key_Right: {
    const int other = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    // Shift with both arrows levels the camera instead of turning it. The first arrow is forgotten
    // and the second is not stored, so neither goes on moving the camera while held.
    if (d.has(Qt::ShiftModifier) && d.held(other)) {
      d.keys.erase(other);
      resetRoll();
    } else {
      d.keys.insert(key);
    }
    break;
  }
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    d.keys.insert(key);
    break;
  default:
    break;
  }
}

void qzCameraController::triggerOrStopUpdate() {
  Data& d = *mData;
  qzCameraUpdater* updater = getCameraUpdater();
  if (d.bodyLocked || d.headLocked || d.buttons != 0 || !d.keys.empty()) {
    // A running update keeps its lastTick; resetting it on each event would swallow the time since
    // the last frame.
    if (d.updateRunning) return;
    // Counting starts now, so the idle time before the key or drag does not enter the first step.
    d.lastTick = getTickMs();
    if (updater) updater->setCameraMoving(true);
    d.updateRunning = true;
  } else {
    if (updater) updater->setCameraMoving(false);
    d.updateRunning = false;
  }
}

void qzCameraController::stopCurrentMove() {
  Data& d = *mData;
  d.buttons = 0;
  d.modifiers = 0;
  d.currentX = d.currentY = 0;
  d.keys.clear();
  if (qzCameraUpdater* updater = getCameraUpdater()) updater->setCameraMoving(false);
  triggerOrStopUpdate();
}

// ------------------------------------------------------------------ frame and moves

qzCameraFrame qzCameraController::frame() const {
  const qzCameraNode* node = getCameraNode();
  // Without a camera the default frame is returned, so callers cannot tell this case from the
  // value alone.
  if (!node || !node->getCamera()) return qzCameraFrame();
  return qzCameraFrame(*node->getCamera());
}

// Only the locked parts of the frame are applied, so a call while neither lock is set changes
// nothing. That keeps a frame written after the move has ended from displacing the camera.
void qzCameraController::setFrame(const qzCameraFrame& target) {
  Data& d = *mData;
  qzCameraUpdater* updater = getCameraUpdater();
  qzCameraNode* node = getCameraNode();
  if (!updater || !node) return;
  if (d.bodyLocked) {
    updater->setCameraLocation(node, target.mLocation, false);
    d.cameraChanged = true;
  }
  if (d.headLocked) {
    V3 direction, up, right;
    target.getCamVectors(direction, up, right);
    updater->setCameraAxes(node, direction, up, right, false);
    d.cameraChanged = true;
  }
}

// Moves the camera to target, taking the location and, if withOrientation is set, the axes too.
// The locks are set before the animation starts because setFrame ignores unlocked parts. A
// negative duration is derived from distance and translation speed: 10 units at 0.01 per
// millisecond take 1000 ms.
void qzCameraController::moveTo(const qzCameraFrame& target, int durationMs, bool withOrientation) {
  Data& d = *mData;
  d.bodyLocked = true;
  d.headLocked = withOrientation;
  const qzCameraFrame start = frame();
  d.animation.setStartValue(QVariant::fromValue(start));
  d.animation.setEndValue(QVariant::fromValue(target));
  if (durationMs < 0) {
    // At speed 0 (or a non-finite distance) the quotient is no duration: the
    // move then completes at once instead of casting infinity to int.
    const double travel =
        static_cast<double>((target.mLocation - start.mLocation).Length()) / static_cast<double>(getTranslationSpeed());
    durationMs = std::isfinite(travel) && travel >= 0 ? static_cast<int>(std::min(travel, double(INT_MAX))) : 0;
  }
  d.animation.setDuration(durationMs);
  d.animation.setCurrentTime(0);
  d.animation.start();
  triggerOrStopUpdate();
}

void qzCameraController::updateController(qzGenericRenderingContext*) {
  Data& d = *mData;
  if (!isControllerEnabled() || !getCameraNode()) return;
  // A gap of 400 ms counts as 50, so a stalled frame does not throw the camera far away, and a
  // clock value before lastTick counts as 0.
  const int dt = static_cast<int>(std::clamp<std::int64_t>(getTickMs() - d.lastTick, 0, kMaxStepMs));
  // Alt slows key and drag movement to a quarter.
  const float factor = d.has(Qt::AltModifier) ? 0.25f : 1.0f;
  V3 motion(0, 0, 0);
  if (d.behaviour == Fly)
    updateFly(dt, factor, motion);
  else if (d.behaviour == ArcBall)
    updateArcBall(dt, factor, motion);

  const bool locked = d.bodyLocked || d.headLocked;
  if (locked) {
    d.animation.setCurrentTime(d.animation.currentTime() + dt);
    // Locked by hand before any move: there is no value to apply.
    const QVariant value = d.animation.currentValue();
    if (value.isValid()) setProperty("frame", value);
  }
  qzCameraUpdater* updater = getCameraUpdater();
  // Fly movement is summed first and applied once. While the body is locked it is discarded, so
  // keys cannot pull the camera off the animated path. The arcball leaves motion at zero and
  // writes the location itself.
  if (!d.bodyLocked && motion != V3(0, 0, 0) && updater) {
    updater->setCameraLocation(getCameraNode(), getCameraNode()->getLocalTranslate() + motion, true);
    d.cameraChanged = true;
  }
  d.lastTick = getTickMs();
  if (locked && d.animation.currentTime() >= d.animation.duration()) {
    // The locks go one after the other, so updating can stop only when the second is gone. The
    // signal comes last, which lets a connected slot start another move without having its locks
    // cleared here.
    d.headLocked = false;
    triggerOrStopUpdate();
    d.bodyLocked = false;
    triggerOrStopUpdate();
    emit lockedMoveFinished();
  }
  // The node is fetched again because a slot connected to lockedMoveFinished may have replaced or
  // removed it.
  if (d.cameraChanged && getCameraNode()) {
    getCameraNode()->setDirty(0, true, false);
    d.cameraChanged = false;
  }
}

// ------------------------------------------------------------------ motion

float qzCameraController::getMouseStep(int pixels) const {
  // The parentless constructor gives no paint device: no size, no step.
  if (!mData->device) return 0.0f;
  // A drag across one eighth of the longer side gives a step of 1. With a side of 800 pixels, 100
  // pixels give 1 and 50 give 0.5.
  const int side = std::max(mData->device->width(), mData->device->height());
  if (side <= 0) return 0.0f;
  return static_cast<float>(pixels) / (static_cast<float>(side) * 0.125f);
}

void qzCameraController::forward(float amount, bool follow, V3& motion) {
  V3 direction = getCameraNode()->getLocalDVector();
  // When not following, the view direction is flattened and then normalized, so looking down does
  // not slow the movement. Looking straight down leaves a zero vector, which must not be
  // normalized, and no movement.
  if (!follow) {
    direction.Z() = 0;
    if (direction != V3(0, 0, 0)) direction.Normalize();
  }
  motion += direction * amount;
}

void qzCameraController::strafe(float amount, bool follow, V3& motion) {
  V3 right = getCameraNode()->getLocalRVector();
  if (!follow) {
    right.Z() = 0;
    if (right != V3(0, 0, 0)) right.Normalize();
  }
  motion += right * amount;
}

void qzCameraController::rotate(float angle, const V3& axis) {
  qzCameraUpdater* updater = getCameraUpdater();
  qzCameraNode* node = getCameraNode();
  // A locked head belongs to the animation, so turning by hand is ignored.
  if (mData->headLocked || !updater || !node) return;
  const Quat q = turn(angle, axis);
  updater->setCameraAxes(node, q.Rotate(node->getLocalDVector()), q.Rotate(node->getLocalUVector()),
                         q.Rotate(node->getLocalRVector()), true);
  mData->cameraChanged = true;
}

void qzCameraController::mouseRotate(int pixels, int dtMs, float factor, const V3& axis) {
  // The dead zone applies to each axis of the drag on its own. With a side of 800 pixels, a drag
  // of 50 pixels at speed 0.001 over 20 ms turns by 0.001 * 20 * 0.5 = 0.01 radians.
  if (std::abs(pixels) <= kDragThreshold) return;
  rotate(getRotationSpeed() * static_cast<float>(dtMs) * getMouseStep(pixels) * factor, axis);
}

void qzCameraController::resetRoll() {
  qzCameraUpdater* updater = getCameraUpdater();
  qzCameraNode* node = getCameraNode();
  if (mData->headLocked || !updater || !node) return;
  const V3 direction = node->getLocalDVector();
  updater->setCameraAxes(node, direction, kWorldUp, direction.Cross(kWorldUp), true);
  mData->cameraChanged = true;
}

void qzCameraController::updateFly(int dtMs, float factor, V3& motion) {
  Data& d = *mData;
  qzCameraNode* node = getCameraNode();
  const float dt = static_cast<float>(dtMs);
  const float s = getTranslationSpeed() * dt * factor;
  const float r = getRotationSpeed() * dt * factor;
  const bool control = d.has(Qt::ControlModifier);
  const bool roll = d.has(Qt::ShiftModifier) && d.rollEnabled;
  // Ascending key codes: Left, Up, Right, Down, Page Up, Page Down.
  for (int key : d.keys) {
    switch (key) {
    case Qt::Key_Up:
      if (control)
        rotate(r, node->getLocalRVector());
      else
        forward(s, d.follow, motion);
      break;
    case Qt::Key_Down:
      if (control)
        rotate(-r, node->getLocalRVector());
      else
        forward(-s, d.follow, motion);
      break;
    case Qt::Key_Left:
      if (control)
        rotate(r, node->getLocalUVector());
      else if (roll)
        rotate(-r, node->getLocalUVector());
      else
        strafe(-s, d.follow, motion);
      break;
    case Qt::Key_Right:
      if (control)
        rotate(-r, node->getLocalUVector());
      else if (roll)
        rotate(r, node->getLocalUVector());
      else
        strafe(s, d.follow, motion);
      break;
    case Qt::Key_PageUp: motion += kWorldUp * s; break;
    case Qt::Key_PageDown: motion -= kWorldUp * s; break;
    default: break;
    }
  }
  if (d.buttons == 0) return;
  // The press point stays put in fly: a drag acts like a joystick.
  const int dx = d.pressX - d.currentX;
  // Positive when the cursor is above the press point, since window y grows downward; dx is
  // positive to its left.
  const int dy = d.pressY - d.currentY;
  const bool left = (d.buttons & Qt::LeftButton) != 0;
  const bool right = (d.buttons & Qt::RightButton) != 0;
  if (left) {
    // With turning on the left button switched off, left and right together still turn. A drag
    // with the left button down never moves the camera sideways or forward, as both paths return.
    if (!d.rotateOnLeftInFly && !right) return;
    if (roll) {
      mouseRotate(-dx, dtMs, factor, node->getLocalDVector());
    } else {
      mouseRotate(dx, dtMs, factor, kWorldUp);
      mouseRotate(dy, dtMs, factor, node->getLocalRVector());
    }
    return;
  }
  // The minus makes a drag to the right move right. No dead zone applies here, unlike in
  // mouseRotate. With a side of 800, 50 pixels to the right give dx = -50 and a strafe of half the
  // translation speed per millisecond.
  strafe(-(getTranslationSpeed() * dt * getMouseStep(dx) * factor), d.follow, motion);
  const float v = getTranslationSpeed() * dt * getMouseStep(dy) * factor;
  if (right)
    forward(v, control ? false : d.follow, motion);
  else if (d.buttons & Qt::MiddleButton)
    motion += node->getLocalUVector() * v;
}

// Turns the camera's axes first and then derives the location from them, which keeps the centre
// straight ahead. The motion parameter stays unused because the location is set here directly.
void qzCameraController::updateArcBall(int dtMs, float factor, V3&) {
  Data& d = *mData;
  qzCameraNode* node = getCameraNode();
  qzCameraUpdater* updater = getCameraUpdater();
  if (!node->getCamera()) return;
  const qzCamera& camera = *node->getCamera();
  const V3 location = camera.GetLocation();
  const Axes axes{camera.GetDVector(), camera.GetUVector(), camera.GetRVector()};
  float distance = (location - d.centre).Length();
  // A stored distance takes precedence over the measured one, so repeated orbiting does not let
  // rounding change the radius.
  if (d.arcballDistance > 0) distance = d.arcballDistance;

  if (d.arcballPending) {
    qzCameraFrame glide(camera);
    // Keeps the orientation and moves the camera to where it faces the centre. With the centre at
    // the origin, direction (0, 1, 0) and distance 5, it glides to (0, -5, 0). Other input waits
    // for a later update.
    glide.mLocation = d.centre - axes.d * distance;
    moveTo(glide, kArcballGlideMs, false);
    d.arcballPending = false;
    return;
  }

  const float dt = static_cast<float>(dtMs);
  const float s = getTranslationSpeed() * dt * factor;
  const float r = getRotationSpeed() * dt * factor;
  Axes next = axes;
  float zoom = 0;
  bool moved = false;
  // A later rotation key replaces what an earlier one computed.
  for (int key : d.keys) {
    switch (key) {
    case Qt::Key_Left: next = axes.rotated(turn(-r, d.arcballAxis)); break;
    case Qt::Key_Right: next = axes.rotated(turn(r, d.arcballAxis)); break;
    case Qt::Key_Up: next = axes.rotated(turn(-r, axes.r)); break;
    case Qt::Key_Down: next = axes.rotated(turn(r, axes.r)); break;
    case Qt::Key_PageUp: zoom = s; break;
    case Qt::Key_PageDown: zoom = -s; break;
    // Plus and Minus are kept in keys too; continue skips the moved flag, so holding them causes
    // no camera write.
    default: continue;
    }
    moved = true;
  }
  if (d.wheel != 0) {
    // Turning the wheel up brings the camera nearer. No time step is applied, because a wheel step
    // is a single event and not a held state: a delta of 120 at speed 0.01 shortens the distance
    // by 1.2.
    zoom -= static_cast<float>(d.wheel) * getTranslationSpeed();
    d.wheel = 0;
    moved = true;
  }
  const int orbitButtons = d.allButtonsForArcball ? (Qt::LeftButton | Qt::RightButton) : Qt::LeftButton;
  if (d.buttons != 0 && (d.buttons & orbitButtons) != 0) {
    const bool rolling = d.has(Qt::ShiftModifier) && d.rollEnabled;
    const float k = rolling ? 65.0f : 85.0f;
    const float a = getRotationSpeed() * dt * getMouseStep(d.pressX - d.currentX) * factor * k;
    const float b = getRotationSpeed() * dt * getMouseStep(d.pressY - d.currentY) * factor * k;
    // Starts from axes, not next, so a drag replaces what the arrow keys computed. The turn by b
    // is applied first, then the one about the arcball axis.
    next = axes.rotated(turn(a, d.arcballAxis) * turn(b, rolling ? axes.d : axes.r));
    // Unlike in fly, the press point follows the cursor, so each part of the drag counts once and
    // the orbit stops when the mouse does.
    d.pressX = d.currentX;
    d.pressY = d.currentY;
    moved = true;
  }
  if (!moved || !updater) return;
  // Zooming never passes the centre.
  const float nextDistance = std::max(0.0f, distance + zoom);
  // If zoom goes further than the centre, the distance ends at 0: a distance of 3 with a zoom of
  // -5 places the camera on the centre.
  updater->setCameraAxes(node, next.d, next.u, next.r, false);
  updater->setCameraLocation(node, d.centre - next.d * nextDistance, false);
  d.cameraChanged = true;
  // A distance of 0 reads as unset in the next update, which then measures it from the camera,
  // still at the centre, and gets 0 again.
  d.arcballDistance = nextDistance;
}

// ------------------------------------------------------------------ settings

void qzCameraController::setMovementBehaviour(MovementBehaviour behaviour) {
  Data& d = *mData;
  // Only entering the arcball asks for a glide; setting it again while it is active just clears
  // the input.
  if (behaviour == ArcBall && d.behaviour != ArcBall) d.arcballPending = true;
  d.behaviour = behaviour;
  d.clearInput();
}

qzCameraController::MovementBehaviour qzCameraController::getMovementBehaviour() const { return mData->behaviour; }

// Takes effect with the next arcball update, as a glide; in fly the request waits until the
// behaviour changes. The axis must have unit length, because turn uses it unchanged. A distance of
// 0 keeps the camera's current distance.
void qzCameraController::setArcballParameters(const V3& centre, const V3& axis, float distance) {
  mData->centre = centre;
  mData->arcballAxis = axis;
  mData->arcballDistance = distance;
  mData->arcballPending = true;
}

V3 qzCameraController::getCOI() const { return mData->centre; }

bool qzCameraController::isHeadLocked() const { return mData->headLocked; }
bool qzCameraController::isBodyLocked() const { return mData->bodyLocked; }

// A lock counts as a reason to update, like a held key, so setting it can start the updating and
// clearing it can stop it.
void qzCameraController::setHeadLocked(bool pLock) {
  mData->headLocked = pLock;
  triggerOrStopUpdate();
}

void qzCameraController::setBodyLocked(bool pLock) {
  mData->bodyLocked = pLock;
  triggerOrStopUpdate();
}

void qzCameraController::setRollEnabled(bool enabled) { mData->rollEnabled = enabled; }
void qzCameraController::followCameraDirection(bool follow) { mData->follow = follow; }
void qzCameraController::enableCameraRotationOnMouseLeftClickForFly(bool enable) {
  mData->rotateOnLeftInFly = enable;
}
// Lets the right button orbit as well as the left; either one is enough.
void qzCameraController::useAllButtonsForArcball(bool use) { mData->allButtonsForArcball = use; }

} // namespace qz
