/*
 * Turns mouse, wheel and touch input into move deltas, whose slots KalArcballMode reads as orbit
 * (3, 4), zoom (5, 6), pan (7, 8) and travel along the view direction (9). Handlers add to the
 * deltas through aggregateMoveDelta, and a frame reads them between beginGetDeltas and
 * endGetDeltas. Input is handed out for two frames; after that endGetDeltas lets orbit and slot 5
 * fade as inertia. mDeltasConsumed tells such leftovers from fresh input, which replaces them.
 * Touch gestures that move the camera also switch 3D picking off until they end.
 */
#include <KalKernel/KalArcballDevice.h>

#include "kalTouchHistory.h"

#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/kalNavigationClock.h>
#include <KalKernel/qzDMIApplication.h>

#include <QGraphicsView>
#include <QMouseEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace kal {

namespace {

double manhattan(const QPointF& p) { return std::fabs(p.x()) + std::fabs(p.y()); }

/// The graphics view's geometry as its width and height (right - left + 1).
void viewSize(const qzDMIApplication* application, float& w, float& h) {
  // The fallback of 1 keeps the divisions in mouseMoveEvent defined without an application,
  // plug-in or view.
  w = h = 1.0f;
  kalGUIPlugin* plugin = application ? application->getGuiPlugin() : nullptr;
  QGraphicsView* view = plugin ? plugin->getGraphicsView() : nullptr;
  if (!view) return;
  const QRect geometry = view->geometry();
  // QRect::right() is left + width - 1, hence the + 1: a view 800 px wide at left 0 has right 799
  // and gives 800.
  w = static_cast<float>(geometry.right() - geometry.left() + 1);
  h = static_cast<float>(geometry.bottom() - geometry.top() + 1);
}

} // namespace

KalArcballDevice::KalArcballDevice(qzDMIApplication* application, QObject* parent)
    : KalCommonDevice(application, parent) {}

KalArcballDevice::~KalArcballDevice() = default;

bool KalArcballDevice::eventFilter(QObject* watched, QEvent* event) {
  if (!mEnabled || !event) return false;
  // The base class sees the event first and its result is dropped, so it cannot keep the event
  // from the handlers below.
  KalCommonDevice::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    mousePressEvent(static_cast<QMouseEvent*>(event));
    return false;
  case QEvent::MouseMove:
    mouseMoveEvent(static_cast<QMouseEvent*>(event));
    return false;
  case QEvent::Wheel:
    wheelEvent(static_cast<QWheelEvent*>(event));
    return false;
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
    touchEvent(static_cast<QTouchEvent*>(event));
    // Unlike mouse and wheel events, touch events stop here and do not reach the watched object.
    return true;
  default:
    return false;
  }
}

void KalArcballDevice::mousePressEvent(QMouseEvent* event) {
  mLastMousePosition = event->pos();
  mWaitForPress = false;
}

void KalArcballDevice::mouseMoveEvent(QMouseEvent* event) {
  const Qt::MouseButtons buttons = event->buttons();
  const bool left = buttons & Qt::LeftButton;
  const bool right = buttons & Qt::RightButton;
  const bool middle = buttons & Qt::MiddleButton;
  // A move without a button blocks dragging until mousePressEvent records a new start position.
  // Otherwise a button whose press never came through this filter would be measured from an old
  // position and make the camera jump.
  if ((!left && !right && !middle) || mWaitForPress) {
    mWaitForPress = true;
    return;
  }
  const int dxPixels = event->pos().x() - mLastMousePosition.x();
  const int dyPixels = event->pos().y() - mLastMousePosition.y();
  if (dxPixels == 0 && dyPixels == 0) return;
  // Stored before the buttons are told apart, so a left-only drag, which gives no delta, still
  // keeps the reference position current.
  mLastMousePosition = event->pos();
  float w, h;
  viewSize(mApplication, w, h);
  const float dx = static_cast<float>(dxPixels);
  const float dy = static_cast<float>(dyPixels);
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool alt = event->modifiers() & Qt::AltModifier;
  MoveDelta d;
  if (right || middle) {
    const bool both = right && middle;
    // Middle alone pans whatever the modifiers. With right held the modifiers decide first: Ctrl
    // travels, Alt pans, both keys zoom; a middle button held as well matters only without them.
    if (!right) {
      d[7] = dx / w;
      d[8] = dy / h;
    } else if (ctrl && !alt) {
      d[9] = dy / h;
    } else if (alt && !ctrl) {
      d[7] = dx / w;
      d[8] = dy / h;
    } else if (alt && ctrl) {
      d[6] = dy / h;
    } else if (both) {
      d[6] = dy / h;
    } else {
      // Both turns over the width, so that a drag across the view is one
      // full turn either way.
      d[3] = dx / w;
      d[4] = dy / w;
    }
  } else {
    return;
  }
  aggregateMoveDelta(d);
}

void KalArcballDevice::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  MoveDelta d;
  // A usual wheel notch of 120 gives 12, which the mode turns at speed factor 1 into a distance
  // factor of 1.1^(-12 / 16.5), about 0.93, for each frame that applies it.
  d[5] = static_cast<float>(delta) * 0.1f;
  aggregateMoveDelta(d);
}

void KalArcballDevice::touchEvent(QTouchEvent* event) {
  const std::int64_t now = kalNavigationClock::Get().nowMs();
  switch (event->type()) {
  case QEvent::TouchBegin:
    mTouchMoved = false;
    break;
  case QEvent::TouchUpdate: {
    const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
    if (points.size() == 1) {
      const QTouchEvent::TouchPoint& p = points.front();
      nav::pruneHistory(mOneFingerHistory, now);
      const QPointF motion(static_cast<float>(p.normalizedPos().x() - p.lastNormalizedPos().x()),
                           static_cast<float>(p.normalizedPos().y() - p.lastNormalizedPos().y()));
      // Recorded even while the travel is still too short to turn the camera, so the mean already
      // covers the start of the gesture.
      mOneFingerHistory.emplace_back(now, motion);
      const QPointF avg = nav::historyMean(mOneFingerHistory);
      const float travel = static_cast<float>(manhattan(p.startPos() - p.pos()));
      const bool pickingOn = mApplication && mApplication->is3DSelectionPickingEnabled();
      // While picking is on, a finger must travel 32 px, counted as |x| + |y|, before it orbits:
      // (20, 10) is still a tap, (20, 12) a drag. The drag switches picking off, so later updates
      // pass without the threshold, even if the finger comes back near its start.
      if (manhattan(avg) != 0.0 && (travel >= 32.0f || !pickingOn)) {
        if (mApplication) mApplication->set3DSelectionPickingEnabled(false);
        MoveDelta d;
        d[3] = static_cast<float>(avg.x());
        d[4] = static_cast<float>(avg.y());
        aggregateMoveDelta(d);
        mTouchMoved = true;
      }
    } else if (points.size() == 2) {
      const QTouchEvent::TouchPoint& p0 = points.at(0);
      const QTouchEvent::TouchPoint& p1 = points.at(1);
      if (mApplication) mApplication->set3DSelectionPickingEnabled(false);
      nav::pruneHistory(mPinchHistory, now);
      nav::pruneHistory(mTwoFingerPanHistory, now);
      // Positive when the fingers move apart. The pinch mean keeps its sign, while the slide
      // history holds lengths, hence the fabs in the comparisons below.
      const double spread = manhattan(p1.normalizedPos() - p0.normalizedPos()) -
                            manhattan(p1.lastNormalizedPos() - p0.lastNormalizedPos());
      mPinchHistory.emplace_back(now, spread);
      const QPointF m = (p0.normalizedPos() + p1.normalizedPos()) * 0.5 -
                        (p0.lastNormalizedPos() + p1.lastNormalizedPos()) * 0.5;
      mTwoFingerPanHistory.emplace_back(now, manhattan(m));
      const double pinch = nav::historyMean(mPinchHistory);
      const double slide = nav::historyMean(mTwoFingerPanHistory);
      MoveDelta d;
      // One update either pans or zooms, whichever mean is larger, and a tie zooms. The pan uses
      // the latest motion, the zoom the mean: a mean pinch of 0.01 gives 5 in slot 5.
      if (slide > 0.001 && slide > std::fabs(pinch)) {
        d[7] = static_cast<float>(m.x());
        d[8] = static_cast<float>(m.y());
      } else if (std::fabs(pinch) > 0.001 && std::fabs(pinch) >= slide) {
        d[5] = static_cast<float>(pinch * 500.0);
      }
      mTouchMoved = true;
      // Sent even when all slots are zero: the call still drops leftover inertia, so two resting
      // fingers stop a fading orbit.
      aggregateMoveDelta(d);
    }
    break;
  }
  case QEvent::TouchEnd:
    if (mTouchMoved) {
      // Picking comes back only once the release itself has been handled.
      QTimer::singleShot(0, this, &KalArcballDevice::enabledPicking);
    } else if (mApplication) {
      mApplication->set3DSelectionPickingEnabled(true);
    }
    break;
  default:
    return;
  }
  // Qt sends the updates and the end of a touch only to a receiver that accepted its begin.
  event->accept();
}

void KalArcballDevice::enabledPicking() {
  if (mApplication) mApplication->set3DSelectionPickingEnabled(true);
}

void KalArcballDevice::aggregateMoveDelta(const MoveDelta& delta) {
  // Only the first input after a frame has consumed the deltas clears them; further input before
  // the next frame adds up.
  if (mDeltasConsumed) {
    mDeltasConsumed = false;
    KalCommonDevice::clearDeltas();
  }
  KalCommonDevice::aggregateMoveDelta(delta);
}

void KalArcballDevice::clearDeltas() { KalCommonDevice::clearDeltas(); }

void KalArcballDevice::setEnabled(bool enabled) {
  mEnabled = enabled;
  if (!enabled) {
    // Leftover inertia or a key still held would otherwise move the camera when the device is
    // enabled again.
    clearDeltas();
    clearKeys();
  }
}

const std::vector<KalArcballDevice::MoveDelta>& KalArcballDevice::beginGetDeltas(int frameTimeMs) {
  // Kept for the endGetDeltas of the same frame. The exponent follows the time, so the fading does
  // not depend on the frame rate: about 0.9 for 16.7 ms, and 0.9^6, about 0.53, for 100 ms.
  mInertiaDecay = std::pow(0.9f, 0.06f * static_cast<float>(frameTimeMs));
  return KalCommonDevice::beginGetDeltas(frameTimeMs);
}

void KalArcballDevice::endGetDeltas() {
  std::vector<MoveDelta> deltas = getMoveDeltas();
  if (!mDeltasConsumed) {
    // Input that came before this frame is applied once more at the next
    // one, unless fresh input replaces it.
    mDeltasConsumed = true;
    return;
  }
  std::vector<MoveDelta> kept;
  kept.reserve(deltas.size());
  for (MoveDelta d : deltas) {
    // Translation and pan stop dead, while orbit and wheel or pinch zoom glide on. An orbit delta
    // of 0.01 falls below the 0.0001 bound after 44 steps of 0.9 and is then dropped.
    for (int i : {0, 1, 2, 7, 8}) d[i] = 0.0f;
    for (int i : {3, 4, 5}) d[i] *= mInertiaDecay;
    if (std::fabs(d[3]) < 0.0001f && std::fabs(d[4]) < 0.0001f && std::fabs(d[5]) < 0.0001f) continue;
    kept.push_back(d);
  }
  setMoveDeltas(kept);
}

} // namespace kal
