/*
 * Hosts the 3D scene in a Qt view: it sets up the OpenGL format, a default camera and the
 * navigation manager, and passes input on to the latter. Setup takes two steps, as
 * initializeCameraAndNavigation needs an engine with a scene. The projection methods convert
 * between world points and widget pixels through the engine's current camera and leave their
 * outputs or return value telling if there is none. The engine is looked up on each call, and a
 * missing one is tolerated.
 */
#include <LumerisPlugin/kv3DWidget.h>

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMIApplication.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzMathUtils.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <QEvent>
#include <QGLFormat>
#include <QKeyEvent>
#include <QPointF>

#include <algorithm>

namespace kv::client {

namespace {

const char* const kDefaultCameraName = "defaultCameraNode_createdAtRuntime";

// Multiplies by columns; the unprojection below relies on this layout for both inverse matrices.
Wm4::Vector4<float> times(const Wm4::Matrix4<float>& m, const Wm4::Vector4<float>& v) {
  // Row vectors: v times M, as the camera's matrices are laid out.
  Wm4::Vector4<float> r;
  for (int column = 0; column < 4; ++column) {
    float sum = 0.0f;
    for (int row = 0; row < 4; ++row) sum += v[row] * m[row][column];
    r[column] = sum;
  }
  return r;
}

float dot(const Wm4::Vector4<float>& a, const Wm4::Vector4<float>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

} // namespace

kv3DWidget::kv3DWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : qz::qz3DView(parent, flags), mApplication(application) {
  setFrameShape(QFrame::NoFrame);
  setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing, true);
  QGLFormat format;
  format.setAlpha(true);
  format.setProfile(QGLFormat::CompatibilityProfile);
  format.setVersion(4, 4);
  format.setDoubleBuffer(true);
  format.setSampleBuffers(true);
  // The format has to be complete by now, since it is handed over here.
  setOpenGLSupport(true, format);
  // Qt delivers touch events only to widgets that carry this attribute.
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  // Mouse and touch events of the background arrive at a separate object, so eventFilter is
  // installed there to see them.
  if (auto* handler = static_cast<QObject*>(getBackgroundEventHandler())) handler->installEventFilter(this);
}

kv3DWidget::~kv3DWidget() {
  if (qz::qzEngineInterface* engine = getEngine()) {
    // The node is taken out of the scene before the engine lets go of it. If its parent is missing
    // or is not a qzNode, the cast gives null and nothing is removed.
    if (qz::qzCameraNode* node = engine->getCameraNode())
      if (auto* parent = dynamic_cast<qz::qzNode*>(node->editParent())) parent->removeChild(node);
    engine->setCameraNode(nullptr);
  }
  delete mNavigationManager;
}

void kv3DWidget::initializeCameraAndNavigation() {
  createDefaultCamera();
  // The manager is created once; later calls stop here, as does a widget without an application.
  if (mNavigationManager || !mApplication) return;
  mNavigationManager = new kal::KalNavigationManager(mApplication, scene());
  mNavigationManager->initializeNavigationManager();
}

void kv3DWidget::createDefaultCamera() {
  qz::qzEngineInterface* engine = getEngine();
  // Checked before anything is allocated, so that no camera is created without a scene to attach
  // it to.
  if (!engine || !engine->getScene()) return;
  auto* camera = new qz::qzCamera();
  auto* node = new qz::qzCameraNode(camera, qz::qzCameraNode::FACING_POSITIVE_X);
  camera->SetName(kDefaultCameraName);
  node->SetName(kDefaultCameraName);
  // A widget not laid out yet has no height.
  camera->SetFrustum(27.0f, static_cast<float>(width()) / static_cast<float>(std::max(1, height())), 1.0f, 2.0f);
  engine->getScene()->attachChild(node);
  engine->setCameraNode(node);
  engine->setCameraAxis(Wm4::Vector3<float>::UNIT_Y, Wm4::Vector3<float>::UNIT_Z, Wm4::Vector3<float>::UNIT_X,
                        false, false);
  // Works out the node's world transform, after which the engine is given the node again with
  // transform and axes in place.
  node->UpdateGS(true);
  engine->setCameraNode(node);
}

// Returns whether the point is in front of the camera. The pixel is also written when it is not,
// so callers must look at the result; without a camera it stays untouched.
bool kv3DWidget::projectToScreenF(const Wm4::Vector3<float>& world, QPointF& pixel) const {
  const qz::qzEngineInterface* engine = getEngine();
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!camera) return false;
  Wm4::Vector2<float> screen;
  const bool inFront =
      qz::qzMathUtils::ProjectToScreen(world, camera->getView(), camera->getProjection(), width(), height(), screen, false);
  pixel = QPointF(screen[0], screen[1]);
  return inFront;
}

bool kv3DWidget::projectToScreen(const Wm4::Vector3<float>& world, QPoint& pixel) const {
  // Starts at (0, 0), so without a camera the caller gets that pixel and false, unlike the variant
  // above, which leaves its output alone.
  QPointF exact;
  const bool inFront = projectToScreenF(world, exact);
  // Rounds to the nearest whole pixel.
  pixel = exact.toPoint();
  return inFront;
}

// Finds where the line of sight through a pixel meets a plane, given as four coefficients whose
// product with a point on it is zero. Without a camera world is left unchanged.
void kv3DWidget::projectFromScreenF(const QPointF& pixel, const Wm4::Vector4<float>& plane,
                                    Wm4::Vector3<float>& world) const {
  const qz::qzEngineInterface* engine = getEngine();
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!camera) return;
  // Maps pixels to the range -1 to 1: in an 800 wide widget, x = 600 gives 0.5. The vertical axis
  // is flipped, since pixels count downwards; y = 150 of 600 gives 0.5.
  const float u = 2.0f * static_cast<float>(pixel.x()) / static_cast<float>(std::max(1, width())) - 1.0f;
  const float v = 1.0f - 2.0f * static_cast<float>(pixel.y()) / static_cast<float>(std::max(1, height()));
  // Undoes the steps in reverse order, projection first and then view.
  const auto unproject = [camera](const Wm4::Vector4<float>& clip) {
    return times(camera->getViewInverse(), times(camera->getProjectionInverse(), clip));
  };
  // Two points on the same line of sight, one at the near and one at the far end of the clip
  // range.
  const Wm4::Vector4<float> p0 = unproject(Wm4::Vector4<float>(u, v, -1.0f, 1.0f));
  const Wm4::Vector4<float> p1 = unproject(Wm4::Vector4<float>(u, v, 1.0f, 1.0f));
  const Wm4::Vector4<float> d = p0 - p1;
  // Solves plane · (p0 + t (p1 - p0)) = 0, which is why d runs from p1 to p0. If the plane gives 2
  // at p0 and -6 at p1, the divisor is 8 and t is 0.25.
  const float t = dot(plane, p0) / dot(plane, d);
  const Wm4::Vector4<float> p = p0 + t * (p1 - p0);
  // The division by the fourth component can wait until here, because the plane equation is linear
  // and holds for homogeneous points as well.
  world = Wm4::Vector3<float>(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
}

void kv3DWidget::updateOneFrame() {
  if (qz::qzEngineInterface* engine = getEngine()) engine->updateEngine();
}

void kv3DWidget::triggerStats() {
  qz::qzEngineInterface* engine = getEngine();
  qz::qzStatisticsCollector* collector = engine ? engine->getStatCollector() : nullptr;
  if (!collector) return;
  using Level = qz::qzStatisticsCollector::InfoLevel;
  const Level level = collector->getInfoLevel();
  // Cycles from frame to passes, details and off; off, like any other level, leads back to frame.
  const Level next = level == qz::qzStatisticsCollector::LEVEL_FRAME     ? qz::qzStatisticsCollector::LEVEL_PASSES
                     : level == qz::qzStatisticsCollector::LEVEL_PASSES  ? qz::qzStatisticsCollector::LEVEL_DETAILS
                     : level == qz::qzStatisticsCollector::LEVEL_DETAILS ? qz::qzStatisticsCollector::LEVEL_OFF
                                                                         : qz::qzStatisticsCollector::LEVEL_FRAME;
  collector->setInfoLevel(next);
}

// Hands presses, releases and the start and end of touches to the navigation manager. The result
// is the event's accepted flag, and true keeps Qt from delivering the event to the watched object.
// Without a manager everything passes.
bool kv3DWidget::eventFilter(QObject*, QEvent* event) {
  if (!mNavigationManager) return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::TouchBegin:
  case QEvent::TouchEnd:
    mNavigationManager->event(event);
    break;
  default:
    break;
  }
  return event->isAccepted();
}

void kv3DWidget::keyPressEvent(QKeyEvent* event) {
  qz::qz3DView::keyPressEvent(event);
  // The modifiers must equal Ctrl exactly, so Ctrl+Shift+X does nothing, and the shortcut works
  // only in diagnostic mode.
  if (mApplication && mApplication->isDiagModeEnable() && event->key() == Qt::Key_X &&
      event->modifiers() == Qt::ControlModifier)
    triggerStats();
}

void kv3DWidget::resizeEvent(QResizeEvent* event) {
  // The base class goes first, so listeners to the signal find the view already resized. The event
  // pointer is valid only while the signal is being handled.
  qz::qz3DView::resizeEvent(event);
  emit widget3Dresize(event);
}

} // namespace kv::client
