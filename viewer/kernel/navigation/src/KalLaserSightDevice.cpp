/*
 * Turns mouse, wheel and touch events into move deltas for flying the camera. Dragging and
 * touching fill slots 3 and 4 with turns as fractions of the view, and slot 0 with forward travel.
 * Flight itself is time-based: the wheel sets a speed, and beginGetDeltas converts it to a
 * distance for each frame while the right button is down. The event filter returns false
 * throughout, so the watched object still gets its events.
 */
#include <KalKernel/KalLaserSightDevice.h>

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>

#include <QCursor>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace kal {

KalLaserSightDevice::KalLaserSightDevice(qzDMIApplication* application, QObject* parent)
    : KalCommonDevice(application, parent) {}

KalLaserSightDevice::~KalLaserSightDevice() = default;

bool KalLaserSightDevice::eventFilter(QObject* watched, QEvent* event) {
  KalCommonDevice::eventFilter(watched, event);
  if (!mEnabled || !event) return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->buttons() & Qt::RightButton) {
      mFlying = true;
      mLastGlobalPosition = mouse->globalPos();
    }
    break;
  }
  case QEvent::MouseButtonRelease:
    // On a release, buttons() no longer holds the button that went up, so letting go of the left
    // one does not end a flight.
    if (!(static_cast<QMouseEvent*>(event)->buttons() & Qt::RightButton)) mFlying = false;
    break;
  case QEvent::MouseMove:
    drag(static_cast<QMouseEvent*>(event));
    break;
  case QEvent::Wheel: {
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (delta == 0) break;
    // Integer division: a delta of 60 adds no step, 240 adds two.
    mWheelSteps += delta / 120;
    if (mWheelSteps == 0) {
      mForwardSpeed = 0.0f;
    } else {
      const float sign = mWheelSteps > 0 ? 1.0f : -1.0f;
      // The 1.085 inside the logarithm keeps the first step from giving zero: one step yields 150,
      // two about 1424, and minus one yields -150.
      mForwardSpeed = static_cast<float>(sign * 150.0 * std::log(1.085 * std::abs(mWheelSteps)) / std::log(1.085));
    }
    break;
  }
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
    touch(static_cast<QTouchEvent*>(event));
    break;
  default:
    break;
  }
  return false;
}

void KalLaserSightDevice::drag(QMouseEvent* event) {
  kalGUIPlugin* plugin = mApplication ? mApplication->getGuiPlugin() : nullptr;
  QGraphicsView* view = plugin ? plugin->getGraphicsView() : nullptr;
  const double w = view ? view->width() : 2;
  const double h = view ? view->height() : 2;
  const QPoint global = event->globalPos();
  // In a view 801 pixels wide, 8 pixels to the right give 0.01. Without a view the divisor is 1.
  const double px = double(global.x() - mLastGlobalPosition.x()) / (w - 1.0);
  const double py = double(global.y() - mLastGlobalPosition.y()) / (h - 1.0);
  // Putting the cursor back below can raise another move event; its offset is zero and it ends
  // here.
  if (px == 0.0 && py == 0.0) return;
  const Qt::MouseButtons buttons = event->buttons();
  if (!(buttons & Qt::LeftButton) && (buttons & Qt::RightButton)) {
    MoveDelta d;
    d[3] = static_cast<float>(px);
    d[4] = static_cast<float>(py);
    aggregateMoveDelta(d);
  }
  // The cursor stays where the flight began, so that every move reports its
  // offset from there.
  if (mLastGlobalPosition.x() > 0 && mLastGlobalPosition.y() > 0) QCursor::setPos(mLastGlobalPosition);
  else mLastGlobalPosition = global;
}

void KalLaserSightDevice::touch(QTouchEvent* event) {
  switch (event->type()) {
  case QEvent::TouchBegin:
    event->accept();
    mTouchMoved = false;
    break;
  case QEvent::TouchUpdate: {
    MoveDelta d;
    const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
    // Qt 5 marks no touch point as primary: the first one of the list is.
    for (const QTouchEvent::TouchPoint& p : points.mid(0, 1)) {
      const QPointF delta = p.normalizedPos() - p.lastNormalizedPos();
      if (delta.isNull()) continue;
      const QPointF travel = p.startPos() - p.pos();
      const double m = std::fabs(travel.x()) + std::fabs(travel.y());
      // While picking is on, summed travel below 32 still counts as a tap: (20, 11) is ignored,
      // (20, 12) turns the camera. The first accepted move switches picking off, so later small
      // moves pass too.
      if (m < 32.0 && mApplication && mApplication->is3DSelectionPickingEnabled()) continue;
      if (mApplication) mApplication->set3DSelectionPickingEnabled(false);
      d[3] = static_cast<float>(delta.x());
      d[4] = static_cast<float>(delta.y());
      mTouchMoved = true;
    }
    if (points.size() == 2) {
      if (mApplication) mApplication->set3DSelectionPickingEnabled(false);
      const KalNavigationManager* nav = mApplication ? mApplication->getNavigationManager() : nullptr;
      // Added on each two-finger update, so the advance follows the rate of events and not the
      // frame time.
      d[0] += nav ? nav->getTranslationSpeed() : 300.0f;
      mTouchMoved = true;
    }
    aggregateMoveDelta(d);
    break;
  }
  case QEvent::TouchEnd:
    // The zero timer waits for the event loop, so picking is still off while the end of this
    // gesture is being handled.
    if (mTouchMoved) QTimer::singleShot(0, this, &KalLaserSightDevice::enabledPicking);
    else if (mApplication) mApplication->set3DSelectionPickingEnabled(true);
    break;
  default:
    break;
  }
}

void KalLaserSightDevice::enabledPicking() {
  if (mApplication) mApplication->set3DSelectionPickingEnabled(true);
}

const std::vector<KalLaserSightDevice::MoveDelta>& KalLaserSightDevice::beginGetDeltas(int frameTimeMs) {
  KalCommonDevice::beginGetDeltas(frameTimeMs);
  if (mFlying) {
    const KalNavigationManager* nav = mApplication ? mApplication->getNavigationManager() : nullptr;
    const float unit = nav ? nav->getUnitFactor() : 1.0f;
    MoveDelta d;
    // With a unit factor of 1, a 20 ms frame at speed 150 advances by 3.
    d[0] = unit * (static_cast<float>(frameTimeMs) / 1000.0f) * mForwardSpeed;
    aggregateMoveDelta(d);
  }
  return getMoveDeltas();
}

// The base version is named on purpose: this class's clearDeltas would also stop the flight and
// reset the wheel speed after each frame.
void KalLaserSightDevice::endGetDeltas() { KalCommonDevice::clearDeltas(); }

void KalLaserSightDevice::clearDeltas() {
  KalCommonDevice::clearDeltas();
  mFlying = false;
  mWheelSteps = 0;
  mForwardSpeed = 0.0f;
  clearKeys();
}

void KalLaserSightDevice::setEnabled(bool enabled) {
  mEnabled = enabled;
  if (!enabled) clearDeltas();
}

} // namespace kal
