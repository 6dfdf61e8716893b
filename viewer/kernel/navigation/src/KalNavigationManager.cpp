/*
 * Owns the navigation modes of the viewer and the timed camera moves. Each mode is a couple of an
 * input device and a camera mode registered with mController, and setCurrentCouple also decides
 * which device filters the background events. Public moves such as centerCamera work out an end
 * frame, then pass through beginMove and queueMove; updateController plays them frame by frame and
 * gives control back to the input afterwards. initializeNavigationManager has to run first, since
 * without mController most mode and listener calls do nothing.
 */
#include <KalKernel/KalNavigationManager.h>

#include "kalNavigationMath.h"

#include <KalKernel/KalArcballDevice.h>
#include <KalKernel/KalArcballMode.h>
#include <KalKernel/KalExamineDevice.h>
#include <KalKernel/KalGraphicsOrientation.h>
#include <KalKernel/KalLaserSightDevice.h>
#include <KalKernel/KalLaserSightMode.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzGlView/qzCameraMovementListener.h>
#include <qzGlView/qzGenericCameraController.h>

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Math.h>

#include <QEvent>
#include <QGraphicsView>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace kal {

using nav::normalized;

namespace {

const std::string kLaserSight = "LaserSight";
const std::string kArcBall = "ArcBall";
const std::string kExamine = "Examine";
const std::string kNone = "None";

const std::string& coupleName(KalNavigationManager::NavigationMode mode) {
  static const std::string empty;
  switch (mode) {
  case KalNavigationManager::LaserSight:
    return kLaserSight;
  case KalNavigationManager::ArcBall:
    return kArcBall;
  case KalNavigationManager::Examine:
    return kExamine;
  case KalNavigationManager::None:
    return kNone;
  // An unlisted mode gives the empty name, which setCurrentCouple treats as "no couple" without
  // recording it.
  default:
    return empty;
  }
}

qz::qzEngineInterface* engineOf(const qzDMIApplication* application) {
  const qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  return renderer ? renderer->getEngine() : nullptr;
}

} // namespace

KalNavigationManager::KalNavigationManager(qzDMIApplication* application, QGraphicsScene* scene)
    : mApplication(application), mOrientationCube(new KalGraphicsOrientation(scene, application)) {
  if (qzDMManager* manager = application ? application->getDMManager() : nullptr)
    connect(manager, &qzDMManager::upAxeChanged, this, &KalNavigationManager::onReferenceAxisUpdated);
}

KalNavigationManager::~KalNavigationManager() {
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) {
    // The engine was given bare pointers to both controllers, so they are withdrawn before either
    // is destroyed.
    if (mController) engine->removeController(mController.get());
    engine->removeController(this);
  }
  mLaserSightDevice.reset();
  mLaserSightMode.reset();
  mArcballDevice.reset();
  mArcballMode.reset();
  mExamineDevice.reset();
  mController.reset();
  delete mOrientationCube.data();
}

qz::qzCameraNode* KalNavigationManager::cameraNode() const {
  const qz::qzEngineInterface* engine = engineOf(mApplication);
  return engine ? engine->getCameraNode() : nullptr;
}

KalNavigationManager::V3 KalNavigationManager::referenceAxis() const {
  const qzDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
  return manager ? manager->getReferenceAxe() : V3(0.0f, 0.0f, 1.0f);
}

void KalNavigationManager::initializeNavigationManager() {
  qz::qzEngineInterface* engine = engineOf(mApplication);
  // A call that comes before the engine exists changes nothing and can be repeated; once
  // mController is set, further calls return here.
  if (!engine || mController) return;
  mController = std::make_unique<qz::qzGenericCameraController>();
  mController->setCameraNode(engine->getCameraNode());
  mController->setPriority(10);
  engine->installController(mController.get());
  engine->installController(this);

  // mApplication needs no test here: engineOf returned an engine, which it cannot do without an
  // application.
  kalGUIPlugin* plugin = mApplication->getGuiPlugin();
  QGraphicsView* view = plugin ? plugin->getGraphicsView() : nullptr;
  if (!view) return;
  mLaserSightDevice = std::make_unique<KalLaserSightDevice>(mApplication, nullptr);
  mLaserSightMode = std::make_unique<KalLaserSightMode>(mApplication, view);
  mController->registerCouple(kLaserSight, mLaserSightDevice.get(), mLaserSightMode.get());
  mArcballDevice = std::make_unique<KalArcballDevice>(mApplication, nullptr);
  mArcballMode = std::make_unique<KalArcballMode>(mApplication);
  mController->registerCouple(kArcBall, mArcballDevice.get(), mArcballMode.get());
  mExamineDevice = std::make_unique<KalExamineDevice>(view, nullptr);
  // Examine shares the arcball mode, so both couples work on the same centre of interest and
  // differ only in their input device.
  mController->registerCouple(kExamine, mExamineDevice.get(), mArcballMode.get());
  setCurrentCouple(kArcBall);
}

// The old device has to come off the handler before the switch, because getCurrentDevice names the
// new one afterwards. The new device is attached only if the controller accepts the couple.
void KalNavigationManager::setCurrentCouple(const std::string& name) {
  if (!mController) return;
  kalGUIPlugin* plugin = mApplication ? mApplication->getGuiPlugin() : nullptr;
  QObject* handler = plugin ? plugin->getBackgroundEventHandler() : nullptr;
  if (handler)
    if (auto* device = dynamic_cast<QObject*>(mController->getCurrentDevice())) handler->removeEventFilter(device);
  if (mController->setCurrentCouple(name) && handler)
    if (auto* device = dynamic_cast<QObject*>(mController->getCurrentDevice())) handler->installEventFilter(device);
  // An empty name detaches the device but keeps the recorded mode. That is how getNavigationMode
  // still answers LaserSight between two flights.
  if (!name.empty()) mCurrentCouple = name;
}

void KalNavigationManager::setNavigationMode(NavigationMode mode, bool moveToCenterOfInterest) {
  if (!mController) return;
  const std::string& name = coupleName(mode);
  if (name == mCurrentCouple) return;
  setCurrentCouple(std::string());
  const V3 position = getCameraPosition();
  if (mode != LaserSight) {
    setCurrentCouple(name);
    // The end position is the present one, so the camera turns on the spot towards the arcball's
    // centre.
    if (mode == ArcBall && moveToCenterOfInterest) moveToFrame(position, getTargetCoi(), 500);
  } else {
    // Only the name is recorded. The couple becomes current in activateFlyMode, when a right press
    // or a touch starts a flight, so the device gets no events until then.
    mCurrentCouple = kLaserSight;
  }
}

KalNavigationManager::NavigationMode KalNavigationManager::getNavigationMode() const {
  if (mCurrentCouple == kArcBall) return ArcBall;
  if (mCurrentCouple == kLaserSight) return LaserSight;
  if (mCurrentCouple == kExamine) return Examine;
  if (mCurrentCouple == kNone) return None;
  return Unknown;
}

bool KalNavigationManager::event(QEvent* event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // button() is the button that changed and buttons() those held now; a right press with the
    // left button down starts no flight.
    if (getNavigationMode() == LaserSight && mouse->button() == Qt::RightButton &&
        !(mouse->buttons() & Qt::LeftButton))
      activateFlyMode(event->type() == QEvent::MouseButtonPress, event);
    return false;
  }
  case QEvent::TouchBegin:
  case QEvent::TouchEnd:
    if (getNavigationMode() == LaserSight) activateFlyMode(event->type() == QEvent::TouchBegin, event);
    return false;
  default:
    return QObject::event(event);
  }
}

void KalNavigationManager::activateFlyMode(bool on, QEvent* event) {
  if (!mController) return;
  if (on) {
    // The filter is installed while the press is already being handled, so the device would miss
    // it. Handing the event over sets its flying flag and the start position that later drags are
    // measured from.
    setCurrentCouple(kLaserSight);
    // The device sees the press that started the flight.
    if (auto* device = dynamic_cast<QObject*>(mController->getCurrentDevice())) device->eventFilter(nullptr, event);
  } else {
    setCurrentCouple(std::string());
  }
}

qz::qzCoreCameraFrame KalNavigationManager::frameOf(const V3& location, const V3& d, const V3& u, const V3& r) {
  qz::qzPointer<qz::qzCamera> camera(new qz::qzCamera());
  camera->SetFrame(location, d, u, r);
  return qz::qzCoreCameraFrame(*camera);
}

void KalNavigationManager::lookAt(const V3& location, const V3& target, V3& d, V3& u, V3& r) const {
  // getCameraFrame leaves its arguments alone when there is no camera node, so these values serve
  // as a complete default frame.
  V3 cd(1, 0, 0), cu(0, 0, 1), cr(0, -1, 0);
  getCameraFrame(cd, cu, cr);
  d = normalized(target - location);
  // A camera asked to look at the point it stands on keeps its direction.
  if (nav::isZero(d)) d = normalized(cd);
  if (nav::isZero(d)) d = V3(1.0f, 0.0f, 0.0f);
  const V3 a = normalized(referenceAxis());
  const V3 cross = d.Cross(a);
  // Both vectors have unit length, so this length is the sine of the angle between them; 1e-4 is
  // about 0.006 degrees. For d = (1, 0, 0) and axis (0, 0, 1) the cross product gives right = (0,
  // -1, 0).
  if (cross.Length() >= 1e-4f) {
    r = normalized(cross);
  } else {
    // Looking along the reference axis: d x axis has no direction. Keep the
    // camera's sideways direction instead.
    r = nav::fallbackRight(d, cr, cu);
  }
  nav::completeFrame(d, r, u, r);
}

// Input is switched off for the length of the move, and updateController switches it on again at
// the end. Clearing the queue makes a new move replace a running one; because it starts from the
// camera's present frame, the view does not jump.
void KalNavigationManager::beginMove(int durationMs) {
  if (mController) mController->setControllerEnabled(false);
  mMoveQueue.clear();
  mPendingMove.duration = static_cast<float>(durationMs);
  mPendingMove.elapsed = 0.0f;
  qz::qzCameraNode* node = cameraNode();
  mPendingMove.startFrame =
      node && node->getCamera() ? qz::qzCoreCameraFrame(*node->getCamera()) : qz::qzCoreCameraFrame();
}

void KalNavigationManager::queueMove(bool tellArcball) {
  // The second argument tells the arcball mode whether it is the current one, which is also the
  // case under Examine.
  if (tellArcball && mArcballMode)
    mArcballMode->setTargetCOI(mPendingMove.centerOfInterest,
                               mController && mController->getCurrentMode() == mArcballMode.get());
  mMoveQueue.push_back(mPendingMove);
}

// Unlike the other moves, this overload does not ask whether the controller is enabled, so it can
// take over while another move is still running.
void KalNavigationManager::moveToFrame(const V3& location, const V3& centerOfInterest, int durationMs) {
  beginMove(durationMs);
  mPendingMove.centerOfInterest = centerOfInterest;
  V3 d, u, r;
  lookAt(location, centerOfInterest, d, u, r);
  mPendingMove.endFrame = frameOf(location, d, u, r);
  queueMove(true);
}

void KalNavigationManager::moveToFrame(const V3& location, const V3& direction, const V3& up, const V3& right,
                                       int durationMs, bool keepReferenceUp) {
  if (!isControllerEnabled()) return;
  beginMove(durationMs);
  V3 u = up;
  V3 r = right;
  const V3 a = referenceAxis();
  if (keepReferenceUp && a.Dot(right) > 0.01f) {
    u = a;
    r = direction.Cross(a);
  }
  mPendingMove.endFrame = frameOf(location, direction, u, r);
  // This move is given a direction and no point to look at, so the arcball mode keeps its centre
  // of interest.
  queueMove(false);
}

void KalNavigationManager::moveToCenterOfInterest(const V3& centerOfInterest, int durationMs, bool keepDistance) {
  if (!isControllerEnabled()) return;
  const V3 position = getCameraPosition();
  // With keepDistance the end position equals the present one and the camera only turns. Otherwise
  // it stops 10 units short: from the origin with a centre at (50, 0, 0), it ends at (40, 0, 0).
  const float distance = keepDistance ? (centerOfInterest - position).Length() : 10.0f;
  beginMove(durationMs);
  mPendingMove.centerOfInterest = centerOfInterest;
  V3 d, u, r;
  lookAt(position, centerOfInterest, d, u, r);
  mPendingMove.endFrame = frameOf(centerOfInterest - d * distance, d, u, r);
  queueMove(true);
}

void KalNavigationManager::updateController(qz::qzGenericRenderingContext* context) {
  if (!mMoveQueue.empty()) {
    // Without a context no time passes, and the move waits.
    const float frameMs = context ? static_cast<float>(context->mElapsedTimeMs) : 0.0f;
    if (nav::advancePendingMove(mMoveQueue.front(), frameMs, cameraNode(), getGraphicsOrientationWidget()))
      mMoveQueue.pop_front();
    if (mMoveQueue.empty()) {
      // The loops run over a copy because a listener may add or remove listeners from inside its
      // callback.
      const std::vector<qz::qzCameraMovementListener*> listeners = mMovementListeners;
      for (qz::qzCameraMovementListener* listener : listeners) listener->stopped(true);
      if (mController) {
        // Input gathered during the move is dropped before the controller is enabled again;
        // otherwise it would shift the camera just after it arrives.
        if (qz::qzGenericCameraController::CameraDevice* device = mController->getCurrentDevice())
          device->clearDeltas();
        mController->setControllerEnabled(true);
      }
    } else {
      const std::vector<qz::qzCameraMovementListener*> listeners = mMovementListeners;
      for (qz::qzCameraMovementListener* listener : listeners) listener->moved();
    }
  }
  if (mArcballMode) mArcballMode->onFrameUpdate();
}

// This switches the devices and leaves mController's own flag alone, which is the one that
// beginMove and updateController use.
void KalNavigationManager::setControllerEnabled(bool enabled) {
  if (mArcballDevice) mArcballDevice->setEnabled(enabled);
  if (mLaserSightDevice) mLaserSightDevice->setEnabled(enabled);
  if (mExamineDevice) mExamineDevice->setEnabled(enabled);
}

void KalNavigationManager::getCameraFrame(V3& direction, V3& up, V3& right) const {
  const qz::qzCameraNode* node = cameraNode();
  if (!node) return;
  direction = node->getLocalDVector();
  up = node->getLocalUVector();
  right = node->getLocalRVector();
}

KalNavigationManager::V3 KalNavigationManager::getCameraPosition() const {
  const qz::qzCameraNode* node = cameraNode();
  return node ? node->getLocalTranslate() : V3(0.0f, 0.0f, 0.0f);
}

KalNavigationManager::V3 KalNavigationManager::getTargetCoi() const {
  return mArcballMode ? mArcballMode->getTargetCOI() : V3(0.0f, 0.0f, 0.0f);
}

KalGraphicsOrientation* KalNavigationManager::getGraphicsOrientationWidget() const { return mOrientationCube.data(); }

void KalNavigationManager::installMovementListener(qz::qzCameraMovementListener* listener) {
  if (!mController) return;
  mController->installMovementListener(listener);
  // The manager keeps its own list because it reports its timed moves itself. A listener added
  // twice is listed once. The pointers are not owned, so a listener must be removed before it is
  // destroyed.
  if (std::find(mMovementListeners.begin(), mMovementListeners.end(), listener) == mMovementListeners.end())
    mMovementListeners.push_back(listener);
}

void KalNavigationManager::removeMovementListener(qz::qzCameraMovementListener* listener) {
  if (!mController) return;
  mController->removeMovementListener(listener);
  auto found = std::find(mMovementListeners.begin(), mMovementListeners.end(), listener);
  if (found != mMovementListeners.end()) mMovementListeners.erase(found);
}

void KalNavigationManager::centerCamera(const qz::qzBoundingVolume* volume, bool useVisibleCenter) {
  qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!camera) return;
  qz::qzNode* root = renderer->getRoot();
  // Brings the scene graph up to date, so that the world bound read below is current.
  if (root) root->UpdateGS_Flags();
  const bool whole = volume == nullptr;
  if (whole) {
    // Without a root there is nothing to frame.
    if (!root) return;
    volume = &root->getWorldBound();
  }
  // The visible centre is only the point looked at; the distance and the camera position are still
  // worked out from the centre of the volume.
  const V3 lookPoint = whole && useVisibleCenter ? renderer->getVisibleCenter() : volume->getCenter();
  V3 a = referenceAxis();
  if (a.SquaredLength() < 0.01f) a = V3(0.0f, 0.0f, 1.0f);
  V3 d = camera->GetDVector();
  // For unit vectors 0.75 means within about 41 degrees of the reference axis. The right vector
  // then serves as the approach direction.
  if (d.Dot(a) >= 0.75f) d = camera->GetRVector();
  if (d.SquaredLength() < 0.01f) d = V3(0.0f, -1.0f, 0.0f);
  // An empty bound (negative radius, extents of -1) has nothing to frame,
  // although its extents have a length.
  const float radius = volume->getRadius() < 0.0f ? 0.0f : qzDMRenderer::getBoundingRadius(*volume);
  if (radius <= 0.0f) {
    // With nothing to frame, the camera goes to a fixed place, one unit from the origin and
    // looking at it.
    moveToFrame(V3(1.0f, 0.0f, 0.0f), V3(0.0f, 0.0f, 0.0f), 100);
    return;
  }
  float s;
  if (!camera->isPerspective()) {
    s = 2.0f * radius;
  } else {
    const V3 e = volume->getExtent();
    const V3 cd = camera->GetDVector();
    const V3 cu = camera->GetUVector();
    const V3 cr = camera->GetRVector();
    const float n = camera->GetDMin();
    // The small start value keeps the distance above zero for tiny volumes.
    s = 0.01f;
    for (int i = 0; i < 8; ++i) {
      // The bits of i pick the signs, so the loop visits the eight corners of the box relative to
      // its centre: i = 5 gives (+x, -y, +z).
      const V3 c((i & 1) ? e.X() : -e.X(), (i & 2) ? e.Y() : -e.Y(), (i & 4) ? e.Z() : -e.Z());
      // A corner fits if its sideways offset over its depth, s + c.cd, is at most UMax / n; solved
      // for s this gives the line below. With n = 1, UMax = 0.5 and a corner one unit up and one
      // unit nearer, s must be at least 1 / 0.5 + 1 = 3. The largest demand of all corners wins.
      s = std::max(s, std::fabs(c.Dot(cu)) * n / camera->GetUMax() - c.Dot(cd));
      s = std::max(s, std::fabs(c.Dot(cr)) * n / camera->GetRMax() - c.Dot(cd));
    }
  }
  const V3 location = volume->getCenter() - d * s;
  // Already there: a second framing of the same volume stays put.
  const V3 cameraLocation = camera->GetLocation();
  const V3 coi = getTargetCoi();
  const V3 toLook = normalized(lookPoint - location);
  const float r2 = 16.0f * radius * radius;
  // The tolerances scale with the volume: at radius 10 the centre of interest may be off by 0.1
  // and the squared distances by 16. The direction may differ by about 6 degrees, and the last two
  // tests compare the position along the line of sight to half a percent.
  const bool there =
      toLook.Dot(camera->GetDVector()) >= 0.994f && (coi - lookPoint).Length() / radius <= 0.01f &&
      std::fabs((lookPoint - location).SquaredLength() - (coi - cameraLocation).SquaredLength()) / r2 <= 0.01f &&
      std::fabs((cameraLocation - lookPoint).Dot(location - lookPoint) / (location - lookPoint).SquaredLength() - 1.0f) <=
          0.005f &&
      std::fabs((cameraLocation - coi).Dot(location - coi) / (location - coi).SquaredLength() - 1.0f) <= 0.005f;
  if (there) return;
  moveToFrame(location, lookPoint, 500);
}

void KalNavigationManager::zoomToScreenRegion(const Wm4::Vector2<int>& corner, const Wm4::Vector2<int>& size,
                                              float depth) {
  qz::qzEngineInterface* engine = engineOf(mApplication);
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!camera) return;
  int w = 0, h = 0;
  engine->getViewport(w, h);
  if (w <= 0 || h <= 0) return;
  const int x1 = std::max(corner.X(), 0);
  const int x2 = std::min(corner.X() + size.X(), w - 1);
  const int y1 = std::max(corner.Y(), 0);
  const int y2 = std::min(corner.Y() + size.Y(), h - 1);
  // A region wholly outside the viewport ends up inverted by the clamping: a corner at x = 900 in
  // a width of 800 gives x2 = 799.
  if (x2 < x1 || y2 < y1) return;
  V3 origin, direction;
  if (!camera->getPickRay((x1 + x2) / 2, (y1 + y2) / 2, w, h, origin, direction)) return;
  const float width = static_cast<float>(x2 - x1 + 1);
  const float height = static_cast<float>(y2 - y1 + 1);
  // The side that fills more of the viewport sets the scale, so the whole region stays visible. In
  // 800 x 600, a region of 400 x 150 is relatively wider and gives f = 0.5; one of 200 x 300 also
  // gives 0.5, through its height.
  const float f = width / height > float(w) / float(h) ? width / float(w) : height / float(h);
  // A negative depth asks for the near plane distance.
  if (depth < 0.0f) depth = camera->GetDMin();
  const V3 d = camera->GetDVector();
  const float along = direction.Dot(d);
  if (std::fabs(along) < Wm4::Math<float>::ZERO_TOLERANCE) return;
  // Depth is measured along the view direction, while the ray may be slanted, so the ray has to
  // run further to reach it.
  const float t = depth / along;
  if (t < 0.0f) return;
  const V3 q = camera->GetLocation() + direction * t;
  // The camera ends straight in front of q at the scaled depth: with f = 0.5 and depth 20 it stops
  // 10 units away.
  moveToFrame(q - d * (f * depth), q, 500);
}

void KalNavigationManager::onReferenceAxisUpdated() {
  qz::qzCameraNode* node = cameraNode();
  if (!node) return;
  // Measured before the camera is changed, since the new position is rebuilt from this distance.
  const float g = (getCameraPosition() - getTargetCoi()).Length();
  const V3 a = referenceAxis();
  V3 d(1, 0, 0), u(0, 0, 1), r(0, -1, 0);
  getCameraFrame(d, u, r);
  // One rotation carries up onto the new axis and is applied to all three vectors, so they stay
  // perpendicular. With up (0, 0, 1) and axis (0, 1, 0), a direction of (1, 0, 0) stays as it is
  // and right turns from (0, -1, 0) to (0, 0, 1).
  const nav::Quat q = nav::rotationOnto(u, a);
  const V3 nd = q.Rotate(d);
  const V3 nu = q.Rotate(u);
  const V3 nr = q.Rotate(r);
  qz::qzGenericCameraController::setCameraAxes(node, nd, nu, nr, false, true);
  // The centre of interest stays fixed and the camera swings round it, so it looks straight at
  // that point from the old distance, at once and without a timed move.
  qz::qzGenericCameraController::setCameraLocation(node, getTargetCoi() - nd * g, false, true);
  if (KalGraphicsOrientation* cube = getGraphicsOrientationWidget()) cube->setCameraOrientation(nd, nu, nr);
}

// Keeps the cube in the lower right corner: a view of 800 x 600 puts it at (725, 524).
void KalNavigationManager::onResize(int width, int height) {
  if (KalGraphicsOrientation* cube = getGraphicsOrientationWidget())
    cube->setPosition(QPoint(static_cast<int>(float(width) - 75.0f), static_cast<int>(float(height) - 75.0f - 1.0f)));
}

} // namespace kal
