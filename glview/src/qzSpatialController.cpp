/*
 * Moves and turns one scene object from keyboard and mouse input. eventFilter only records which
 * keys, buttons and modifiers are active; updateController, meant to run once per frame, turns
 * that state into motion scaled by the time since the last call. Held keys add up to one
 * translation vector that is applied at the end, while a drag with both buttons rotates the object
 * directly. Both halves meet in Data, and the filter returns false throughout, so the watched
 * object still gets its events.
 */
#include <qzGlView/qzSpatialController.h>

#include "qzNavigationInput.h"
#include "qzSteadyClock.h"

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzSpatial.h>

#include <Wm4/Math.h>
#include <Wm4/Quaternion.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

using V3 = Wm4::Vector3<float>;

/// A drag must pass this many pixels before it turns anything.
constexpr int kDragThreshold = 10;
/// A frame never moves by more than this, however long the gap.
constexpr std::int64_t kMaxStepMs = 50;

// These keys have to match the cases in updateControlled: a key missing here never enters the set
// of held keys.
bool isNavigationKey(int key) {
  switch (key) {
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    return true;
  default:
    return false;
  }
}

} // namespace

// Speeds are kept per millisecond. The spatial and the device are borrowed pointers that nothing
// here deletes, so they must outlive their use. lastTick starts at 0, which makes the first time
// step hit the upper limit instead of spanning the whole clock reading.
struct qzSpatialController::Data : detail::NavigationInput {
  float translationSpeed = 0;
  float rotationSpeed = 0;
  std::int64_t lastTick = 0;
  const QPaintDevice* device = nullptr;
  qzSpatial* spatial = nullptr;
};

qzSpatialController::qzSpatialController(QObject* parent) : QObject(parent), mData(std::make_unique<Data>()) {}

qzSpatialController::qzSpatialController(const QPaintDevice* device, float translationSpeed, float rotationSpeed,
                                         QObject* parent)
    : qzSpatialController(parent) {
  mData->device = device;
  // Speeds arrive per second and are stored per millisecond: 2000 becomes 2, which makes 32 units
  // in a 16 ms frame.
  mData->translationSpeed = translationSpeed / 1000.0f;
  mData->rotationSpeed = rotationSpeed / 1000.0f;
}

qzSpatialController::~qzSpatialController() = default;

void qzSpatialController::setControlledSpatial(qzSpatial* spatial) { mData->spatial = spatial; }

std::int64_t qzSpatialController::getTickMs() const { return detail::steadyNowMs(); }

bool qzSpatialController::eventFilter(QObject*, QEvent* event) {
  if (!isControllerEnabled() || !event) return false;
  Data& d = *mData;
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    d.press(*static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseButtonRelease:
    // Clears the state of all buttons, not just the released one, so letting go of either button
    // ends a two-button drag.
    d.buttons = 0;
    break;
  case QEvent::MouseMove:
    d.move(*static_cast<QMouseEvent*>(event));
    break;
  case QEvent::KeyPress:
  case QEvent::KeyRelease: {
    auto* key = static_cast<QKeyEvent*>(event);
    if (d.ignores(*key)) break;
    if (event->type() == QEvent::KeyRelease) {
      d.release(*key);
      break;
    }
    // Recorded before the navigation test, so that pressing Alt alone already counts for the
    // slower speed in updateController.
    d.modifiers |= static_cast<int>(key->modifiers());
    if (!isNavigationKey(key->key())) break;
    const bool shift = (key->modifiers() & Qt::ShiftModifier) != 0;
    // With Shift down, pressing the opposite arrow removes the held one and is not added itself,
    // so sideways motion stops. Without Shift both are held and cancel out in updateControlled.
    if (shift && key->key() == Qt::Key_Right && d.keys.count(Qt::Key_Left)) {
      d.keys.erase(Qt::Key_Left);
    } else if (shift && key->key() == Qt::Key_Left && d.keys.count(Qt::Key_Right)) {
      d.keys.erase(Qt::Key_Right);
    } else {
      d.keys.insert(key->key());
    }
    break;
  }
  default:
    break;
  }
  return false;
}

void qzSpatialController::updateController(qzGenericRenderingContext*) {
  if (!isControllerEnabled() || !mData->spatial) return;
  const std::int64_t now = getTickMs();
  // Limits the step to 0 to 50 ms. After a 200 ms stall, or a time spent disabled, the object
  // moves by 50 ms worth and does not jump.
  const int dt = static_cast<int>(std::clamp<std::int64_t>(now - mData->lastTick, 0, kMaxStepMs));
  const float factor = (mData->modifiers & Qt::AltModifier) ? 0.25f : 1.0f;
  V3 motion(0, 0, 0);
  updateControlled(dt, factor, motion);
  // The transform is opened for editing only when there is something to add. The motion is added
  // to the translation as it is, so the object's own rotation does not change its direction.
  if (motion != V3(0, 0, 0)) {
    qzGenericTransformation<float>& local = mData->spatial->editLocalTransform(true);
    local.SetTranslate(local.GetTranslate() + motion);
  }
  mData->lastTick = now;
}

void qzSpatialController::clearController() {}

void qzSpatialController::updateControlled(int dtMs, float factor, V3& motion) {
  const float s = static_cast<float>(dtMs) * mData->translationSpeed * factor;
  for (int key : mData->keys) {
    switch (key) {
    case Qt::Key_Left: strafe(-s, motion); break;
    case Qt::Key_Right: strafe(s, motion); break;
    case Qt::Key_Up: forward(s, motion); break;
    case Qt::Key_Down: forward(-s, motion); break;
    case Qt::Key_PageUp: motion += V3(0, 0, 1) * s; break;
    case Qt::Key_PageDown: motion -= V3(0, 0, 1) * s; break;
    default: break;
    }
  }
  const int both = Qt::LeftButton | Qt::RightButton;
  // The offset acts as a rate of turn, since it is multiplied by the frame time: the object keeps
  // turning while the pointer rests away from the press position. Dragging right gives a negative
  // offset and so a negative angle.
  if ((mData->buttons & both) == both) mouseRotate(mData->pressX - mData->currentX, dtMs, factor, V3(0, 0, 1));
}

void qzSpatialController::forward(float amount, V3& motion) { motion += V3(0, 1, 0) * amount; }
void qzSpatialController::strafe(float amount, V3& motion) { motion += V3(1, 0, 0) * amount; }

void qzSpatialController::rotate(float angle, const V3& axis) {
  if (!mData->spatial) return;
  // A quaternion for a turn by angle radians holds cos and sin of the half angle. The axis must
  // have length 1, or the matrix would not be a pure rotation.
  const float half = angle * 0.5f;
  const Wm4::Quaternion<float> q(std::cos(half), std::sin(half) * axis.X(), std::sin(half) * axis.Y(),
                                 std::sin(half) * axis.Z());
  Wm4::Matrix3<float> matrix;
  q.ToRotationMatrix(matrix);
  qzGenericTransformation<float> turn;
  turn.SetRotate(matrix);
  // Taken as a copy because Product writes its result into the same transform that it would
  // otherwise be reading.
  const qzGenericTransformation<float> local = mData->spatial->getLocalTransform();
  mData->spatial->editLocalTransform(true).Product(local, turn);
}

void qzSpatialController::mouseRotate(int pixels, int dtMs, float factor, const V3& axis) {
  // The threshold is not subtracted: 10 pixels do nothing, while 11 count as the full 11.
  if (std::abs(pixels) <= kDragThreshold) return;
  rotate(getMouseStep(pixels) * static_cast<float>(dtMs) * mData->rotationSpeed * factor, axis);
}

float qzSpatialController::getMouseStep(int pixels) const {
  if (!mData->device) return 0.0f;
  const int side = std::max(mData->device->width(), mData->device->height());
  if (side <= 0) return 0.0f;
  // An eighth of the longer side counts as 1: on an 800 x 600 device, 100 pixels give 1.0 and 50
  // give 0.5.
  return static_cast<float>(pixels) / (static_cast<float>(side) * 0.125f);
}

} // namespace qz
