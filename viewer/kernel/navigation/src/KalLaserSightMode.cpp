/*
 * Flies the camera from the deltas of an input device and draws the aids for it, a red dot at the
 * view centre and a speed gauge. setDeltaInputs first turns the camera through laserSightTurn,
 * then shifts it along its axes. Enabling shows the aids and hides the cursor, and disabling
 * undoes both. Queued moves are played separately by updateMovements, one step per call.
 */
#include <KalKernel/KalLaserSightMode.h>

#include "kalNavigationMath.h"

#include <KalKernel/KalGraphicsOrientation.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMManager.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>

#include <QApplication>
#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPen>

#include <algorithm>

namespace kal {

using nav::normalized;

namespace {

QGraphicsView* graphicsView(const qzDMIApplication* application) {
  kalGUIPlugin* plugin = application ? application->getGuiPlugin() : nullptr;
  return plugin ? plugin->getGraphicsView() : nullptr;
}

KalGraphicsOrientation* cubeOf(const qzDMIApplication* application) {
  const KalNavigationManager* manager = application ? application->getNavigationManager() : nullptr;
  return manager ? manager->getGraphicsOrientationWidget() : nullptr;
}

} // namespace

KalLaserSightMode::KalLaserSightMode(qzDMIApplication* application, QWidget* view)
    : mApplication(application), mView(view), mLaserDot(new QGraphicsEllipseItem(0.0, 0.0, 6.0, 6.0)),
      mSpeedGauge(new QGraphicsRectItem()) {
  mLaserDot->setPen(QPen(Qt::NoPen));
  mLaserDot->setBrush(QBrush(Qt::red));
  mLaserDot->setVisible(false);
  mSpeedGauge->setPen(QPen(Qt::NoPen));
  mSpeedGauge->setVisible(false);
  if (QGraphicsView* graphics = graphicsView(application)) {
    if (QGraphicsScene* scene = graphics->scene()) {
      scene->addItem(mLaserDot);
      scene->addItem(mSpeedGauge);
      // From here on the scene owns both items. mInScene set with mScene null therefore means that
      // the items went with their scene and must not be touched.
      mScene = scene;
      mInScene = true;
    }
  }
}

KalLaserSightMode::~KalLaserSightMode() {
  // A flight cut short (the window closed while flying) must not leave the
  // application without a cursor.
  if (mCursorOverridden) QApplication::restoreOverrideCursor();
  if (mEnabled && mView) mView->setCursor(Qt::ArrowCursor);
  if (!mInScene) {
    delete mSpeedGauge;
    delete mLaserDot;
  } else if (mScene) {
    delete mLaserDot;
  }
}

void KalLaserSightMode::setLaserSightScreenPosition(const QPointF& position) {
  mLaserSightScreenPosition = position;
  if (mInScene && !mScene) return;
  // The dot is placed by its corner, so half its size is taken off: a centre of (400, 300) puts
  // the item at (397, 297).
  mLaserDot->setPos(position - mLaserDot->rect().center());
}

void KalLaserSightMode::setSpeedFactor(float value) {
  if (mInScene && !mScene) return;
  mSpeedGauge->setPen(QPen(Qt::NoPen));
  float height;
  if (value < 0.0f) {
    mSpeedGauge->setBrush(QBrush(Qt::black));
    height = std::min(20.0f, -value * 20.0f / 100.0f);
  } else {
    mSpeedGauge->setBrush(QBrush(Qt::white));
    // Screen y grows downwards, so forward speed needs a negative height to rise: 50 gives -40,
    // and 100 or more stops at -80. Backward speed hangs down in black: -50 gives 10, with a limit
    // of 20.
    height = std::max(-80.0f, -value * 80.0f / 100.0f);
  }
  mSpeedGauge->setRect(0.0, 0.0, 1.0, height);
  if (QGraphicsView* view = graphicsView(mApplication))
    mSpeedGauge->setPos(view->width() - 20, view->height() - 57);
}

void KalLaserSightMode::setEnabled(bool enabled) {
  if (enabled == mEnabled) return;
  mEnabled = enabled;
  const bool itemsAlive = !mInScene || mScene;
  if (enabled) {
    if (itemsAlive) {
      mLaserDot->setVisible(true);
      mSpeedGauge->setVisible(true);
    }
    if (QGraphicsView* view = graphicsView(mApplication)) {
      const QRect r = view->rect();
      setLaserSightScreenPosition(QPointF((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2));
    }
    if (mView) mView->setCursor(Qt::BlankCursor);
    // Override cursors form a stack in QApplication, so each push needs exactly one pop; the flag
    // keeps them paired.
    if (!mCursorOverridden) {
      QApplication::setOverrideCursor(Qt::BlankCursor);
      mCursorOverridden = true;
    }
    setSpeedFactor(0.0f);
  } else {
    if (itemsAlive) {
      mLaserDot->setVisible(false);
      mSpeedGauge->setVisible(false);
    }
    if (mView) mView->setCursor(Qt::ArrowCursor);
    if (mCursorOverridden) {
      QApplication::restoreOverrideCursor();
      mCursorOverridden = false;
    }
  }
}

bool KalLaserSightMode::updateMovements(int frameTimeMs) {
  if (mMoveQueue.empty()) return false;
  // A true result means that the front move has finished. The return value tells whether moves are
  // left, so the call that completes the last one already returns false.
  if (nav::advancePendingMove(mMoveQueue.front(), static_cast<float>(frameTimeMs), mCameraNode,
                              cubeOf(mApplication)))
    mMoveQueue.pop_front();
  return !mMoveQueue.empty();
}

bool KalLaserSightMode::setDeltaInputs(const MoveDelta& c) {
  if (!mEnabled || !mCameraNode) return false;
  // The axes are read before the turn, so a delta that both turns and shifts moves along the old
  // directions.
  const V3 location = mCameraNode->getLocalTranslate();
  const V3 d = mCameraNode->getLocalDVector();
  const V3 r = mCameraNode->getLocalRVector();
  const V3 u = mCameraNode->getLocalUVector();
  setSpeedFactor(c[5]);
  bool result = false;
  if (c[3] != 0.0f || c[4] != 0.0f) {
    laserSightTurn(c[3], c[4], d, r);
    result = true;
  }
  if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f) return result;
  qz::qzGenericCameraController::setCameraLocation(mCameraNode, location + d * c[0] + r * c[1] + u * c[2], false,
                                                   true);
  return true;
}

void KalLaserSightMode::laserSightTurn(float px, float py, const V3& d, const V3& r) {
  if (!mEnabled || !mCameraNode || !mCameraNode->getCamera()) return;
  V3 origin, n;
  // Offsets count from the middle of the view, with y flipped: px = 0.1 and py = 0 aim the ray at
  // (0.6, 0.5), and its direction becomes the new view direction.
  if (!mCameraNode->getCamera()->getPickRay(0.5f + px, 0.5f - py, origin, n)) return;
  // The ray all but matches the present direction, so there is nothing to turn.
  if (1.0f - d.Dot(n) <= 0.000001f) return;
  const nav::Quat q = nav::rotationOnto(d, n);
  const qzDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
  const V3 a = manager ? manager->getReferenceAxe() : V3(0.0f, 0.0f, 1.0f);
  const V3 turnedR = q.Rotate(r);
  // Taking out the part along the reference axis removes roll, which would otherwise build up over
  // many small turns. Up and right are then rebuilt from this level vector and n, so that the
  // three axes are perpendicular.
  const V3 levelR = normalized(turnedR - a * a.Dot(turnedR));
  const V3 up = normalized(levelR.Cross(n));
  const V3 right = normalized(n.Cross(up));
  // A right vector along the reference axis has no level form: no turn
  // rather than zero axes.
  if (nav::isZero(up) || nav::isZero(right)) return;
  qz::qzGenericCameraController::setCameraAxes(mCameraNode, n, up, right, false, true);
  if (KalGraphicsOrientation* cube = cubeOf(mApplication)) cube->setCameraOrientation(n, up, right);
}

} // namespace kal
