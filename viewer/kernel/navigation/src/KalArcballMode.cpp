/*
 * Applies move deltas to the camera node as an orbit camera around a centre of interest,
 * mTargetCOI, which a small marker shows on screen. setDeltaInputs reads the node's position into
 * mCameraPosition, lets orbit, pan, translation, travel and zoom change it in that order, and
 * writes it back once at the end. Orbit and zoom keep the centre and move the camera around or
 * towards it; the other steps shift both by the same vector. The marker is projected again when
 * the centre or camera moves here and, while visible, on frame updates; timers hide it.
 */
#include <KalKernel/KalArcballMode.h>

#include "kalNavigationMath.h"

#include <KalKernel/KalGraphicsOrientation.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/kalNavigationClock.h>
#include <KalKernel/kalNavigationTimer.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>

#include <Wm4/Math.h>

#include <QBrush>
#include <QCursor>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kal {

using nav::normalized;

namespace {

constexpr int kMarkerShownMs = 3500;

QGraphicsView* graphicsView(const qzDMIApplication* application) {
  kalGUIPlugin* plugin = application ? application->getGuiPlugin() : nullptr;
  return plugin ? plugin->getGraphicsView() : nullptr;
}

Wm4::Vector3<float> referenceAxis(const qzDMIApplication* application) {
  const qzDMManager* manager = application ? application->getDMManager() : nullptr;
  return manager ? manager->getReferenceAxe() : Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
}

} // namespace

KalArcballMode::KalArcballMode(qzDMIApplication* application)
    : mApplication(application), mTargetItem(new QGraphicsEllipseItem(0.0, 0.0, 6.0, 6.0)) {
  mTargetItem->setPen(QPen(Qt::NoPen));
  mTargetItem->setBrush(QBrush(QColor(192, 0, 255, 255)));
  mTargetItem->setVisible(false);
  // Parked just outside the scene origin until the first projection places it.
  mTargetItem->setPos(-6.0, -6.0);
  if (QGraphicsView* view = graphicsView(application)) {
    if (QGraphicsScene* scene = view->scene()) {
      scene->addItem(mTargetItem);
      mTargetScene = scene;
      mTargetInScene = true;
    }
  }
}

KalArcballMode::~KalArcballMode() {
  // The timer callbacks hold this object and use the marker, so the timers go before the marker is
  // deleted.
  mHideTimers.clear();
  // A scene destroyed before the mode has deleted the marker with it.
  if (!mTargetInScene || mTargetScene) delete mTargetItem;
}

void KalArcballMode::setEnabled(bool enabled) {
  // Enabling twice must not show the marker again, since each showing starts another timer.
  if (enabled == mEnabled) return;
  mEnabled = enabled;
  if (enabled) showTargetItem();
  else hideTargetItem();
}

void KalArcballMode::showTargetItem() {
  // The scene has been destroyed and the marker with it, so mTargetItem dangles. Each method that
  // touches the marker starts with this test.
  if (mTargetInScene && !mTargetScene) return;
  mTargetItem->setVisible(true);
  // Every showing has its own timer: the first to expire hides the marker.
  std::erase_if(mHideTimers, [](const std::unique_ptr<kalNavigationTimer>& t) { return !t->isActive(); });
  auto timer = kalNavigationClock::Get().createTimer(kMarkerShownMs, true, [this] { hideTargetItem(); });
  timer->start();
  // pan shows the marker at each step, so a long drag adds a timer per step. Expired ones are
  // dropped at the next showing and not in their own callback, which would destroy a timer while
  // it is calling.
  mHideTimers.push_back(std::move(timer));
}

void KalArcballMode::hideTargetItem() {
  if (mTargetInScene && !mTargetScene) return;
  mTargetItem->setVisible(false);
}

void KalArcballMode::setTargetCOI(const V3& coi, bool show) {
  mTargetCOI = coi;
  if (show) showTargetItem();
  computeCOIOnScreen();
}

void KalArcballMode::onFrameUpdate() {
  if (mTargetInScene && !mTargetScene) return;
  // Follows camera moves that do not come through setDeltaInputs, such as the animated ones of the
  // navigation manager.
  if (mTargetItem->isVisible()) computeCOIOnScreen();
}

void KalArcballMode::computeCOIOnScreen() {
  if (mTargetInScene && !mTargetScene) return;
  kalGUIPlugin* plugin = mApplication ? mApplication->getGuiPlugin() : nullptr;
  QPoint p;
  // When the centre cannot be projected the marker stays where it was.
  if (!plugin || !plugin->projectToScreen(mTargetCOI, p)) return;
  // The position is that of the item's top left corner, so half its size is taken off: a centre at
  // (100, 50) puts the 6 px dot at (97, 47).
  mTargetItem->setPos(QPointF(p - mTargetItem->boundingRect().center().toPoint()));
}

void KalArcballMode::setTargetCOIOnBackground(float depth) {
  QGraphicsView* view = graphicsView(mApplication);
  KalNavigationManager* manager = mApplication ? mApplication->getNavigationManager() : nullptr;
  const qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  const qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!view || !manager || !camera) return;
  const QPoint p = view->mapFromGlobal(QCursor::pos());
  const QRect g = view->geometry();
  // The divisor is the width less one, so the last pixel column maps to exactly 1: in a view 801
  // px wide, x = 800 gives 1. Below, y is flipped because Qt counts it downwards.
  const float x = static_cast<float>(double(p.x()) / double(g.right() - g.left()));
  const float y = static_cast<float>(1.0 - double(p.y()) / double(g.bottom() - g.top()));
  V3 origin, direction;
  // Outside the view the camera gives no ray: no direction to move along.
  if (!camera->getPickRay(x, y, origin, direction)) return;
  // mTargetCOI is not set here; the manager gets the new centre and a move of 500 ms that keeps
  // the distance.
  manager->moveToCenterOfInterest(camera->GetLocation() + direction * depth, 500, true);
}

// Needs mCameraPosition read from the node and a node with a camera, both of which setDeltaInputs
// sees to. Camera and centre shift together, so their distance stays.
void KalArcballMode::pan(float dx, float dy) {
  const qz::qzCamera* camera = mCameraNode->getCamera();
  const float g = (mCameraPosition - mTargetCOI).Length();
  const float near = camera->GetDMin();
  // The frustum's width at the near plane, scaled by g / near, is the visible width at the
  // centre's distance, so the centre keeps pace with the mouse. With a near width of 0.2, near 0.1
  // and g = 50 that width is 100, and dx = 0.1 moves by 10.
  const float a = (camera->GetRMax() - camera->GetRMin()) * dx * g / near;
  const float b = (camera->GetUMax() - camera->GetUMin()) * dy * g / near;
  // The camera goes left for a drag to the right and up for a drag down, so the model appears to
  // follow the mouse.
  const V3 t = mCameraNode->getLocalUVector() * b - mCameraNode->getLocalRVector() * a;
  mTargetCOI += t;
  showTargetItem();
  computeCOIOnScreen();
  mCameraPosition += t;
}

bool KalArcballMode::setDeltaInputs(const MoveDelta& c) {
  const qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  const qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  const qz::qzScene* scene = engine ? engine->getScene() : nullptr;
  if (!mEnabled || !mCameraNode || !scene || !mCameraNode->getCamera()) return false;

  KalNavigationManager* manager = mApplication->getNavigationManager();
  const float speed = manager ? manager->getSpeedFactor() : 1.0f;
  const qz::qzCamera* camera = mCameraNode->getCamera();
  V3 d = camera->GetDVector();
  V3 u = camera->GetUVector();
  V3 r = camera->GetRVector();
  // Read afresh on each call, as animated moves also change the node.
  mCameraPosition = mCameraNode->getLocalTranslate();
  bool changed = false;

  if (c[3] != 0.0f || c[4] != 0.0f) {
    // A delta of 1 is a full turn at speed factor 1; 0.25 gives -pi / 2, a quarter turn.
    const float alpha = static_cast<float>(-(double(c[3]) * 2.0 * Wm4::Math<double>::PI * double(speed)));
    const float beta = static_cast<float>(-(double(c[4]) * 2.0 * Wm4::Math<double>::PI * double(speed)));
    const V3 a = referenceAxis(mApplication);
    const nav::Quat q1(std::cos(alpha / 2.0f), std::sin(alpha / 2.0f) * a.X(), std::sin(alpha / 2.0f) * a.Y(),
                       std::sin(alpha / 2.0f) * a.Z());
    const nav::Quat q2(std::cos(beta / 2.0f), std::sin(beta / 2.0f) * r.X(), std::sin(beta / 2.0f) * r.Y(),
                       std::sin(beta / 2.0f) * r.Z());
    const nav::Quat q = q2 * q1;
    // The new direction comes from the line to the centre, not from the old view direction, so the
    // camera looks straight at the centre after an orbit step even if it did not before.
    const V3 v = mTargetCOI - mCameraPosition;
    const float g = v.Length();
    const V3 newD = q.Rotate(normalized(v));
    const V3 rotatedR = q.Rotate(r);
    // Taking out the part along the reference axis keeps the right vector level, so orbiting never
    // builds up roll. Up is then derived from it and not from the axis, which would fail when
    // looking straight along the axis: with right (1, 0, 0) and direction (0, 0, -1), up is still
    // (0, 1, 0).
    const V3 flatR = rotatedR - a * rotatedR.Dot(a);
    const V3 newU = normalized(flatR.Cross(newD));
    const V3 newR = normalized(newD.Cross(newU));
    // A camera on the COI has no direction to turn, and a right vector along
    // the reference axis no up to keep: the orbit step is skipped rather
    // than leave zero axes.
    if (g > 0.0f && !nav::isZero(newD) && !nav::isZero(newU) && !nav::isZero(newR)) {
      mCameraPosition = mTargetCOI - newD * g;
      qz::qzGenericCameraController::setCameraAxes(mCameraNode, newD, newU, newR, false, true);
      if (manager)
        if (KalGraphicsOrientation* cube = manager->getGraphicsOrientationWidget())
          cube->setCameraOrientation(newD, newU, newR);
      // The translation, travel and zoom steps below must use the turned axes.
      d = newD;
      u = newU;
      r = newR;
      changed = true;
    }
  }
  if (c[7] != 0.0f || c[8] != 0.0f) {
    pan(c[7], c[8]);
    changed = true;
  }
  if (c[0] != 0.0f || c[1] != 0.0f || c[2] != 0.0f) {
    const V3 t = d * c[0] + r * c[1] + u * c[2];
    mCameraPosition += t;
    mTargetCOI += t;
    changed = true;
  }
  if (c[9] != 0.0f) {
    const float g = (mTargetCOI - mCameraPosition).Length();
    // Travel grows with the distance g: at g = 50 a delta of 0.1 moves camera and centre 10 back.
    // As both move, g itself stays, unlike with zoom.
    const V3 t = d * (-2.0f * g * c[9]);
    mCameraPosition += t;
    mTargetCOI += t;
    changed = true;
  }
  if (c[5] != 0.0f || c[6] != 0.0f) {
    const float g = (mTargetCOI - mCameraPosition).Length();
    // Slot 6 wins over slot 5 when both are set. It scales linearly: 0.1 makes the distance 1.45
    // times as long, -0.1 makes it 0.55 times.
    const float f = c[6] != 0.0f ? 4.5f * c[6] + 1.0f : std::pow(1.1f, -(speed * c[5]) / 16.5f);
    float n = f * g;
    const float radius = scene->getWorldBound().getRadius();
    // A zoom past either limit is refused, but one leading back from beyond a limit is allowed, so
    // a camera that is already too far out can return. The lower test also catches a negative
    // distance: slot 6 at -0.3 gives the factor -0.35, which would put the camera behind the
    // centre.
    if ((n > 10.0f * radius && n > g) || (n < 0.1f * camera->GetDMin() && n < g)) n = g;
    mCameraPosition = mTargetCOI - d * n;
    changed = true;
  }
  if (!changed) return false;
  // Written once after all steps, so the node never takes a position from halfway through.
  qz::qzGenericCameraController::setCameraLocation(mCameraNode, mCameraPosition, false, false);
  computeCOIOnScreen();
  return true;
}

} // namespace kal
