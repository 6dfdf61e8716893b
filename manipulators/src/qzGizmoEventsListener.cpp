/*
 * Filters Qt events for the gizmo controller: left button presses and releases and all mouse moves
 * go to it, and its answer becomes the filter's result. True stops the event in Qt, while false
 * lets it travel on to the watched object.
 */
#include <qz3DManipulation/qzGizmoController.h>
#include <qz3DManipulation/qzGizmoEventsListener.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <QMouseEvent>

namespace qz {

qzGizmoEventsListener::qzGizmoEventsListener(qzEngineInterface* engine) : QObject(nullptr), mEngine(engine) {}

qzGizmoEventsListener::~qzGizmoEventsListener() = default;

bool qzGizmoEventsListener::eventFilter(QObject*, QEvent* event) {
  // With no controller set, events pass through untouched.
  if (!mController || !event) return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !mEngine) return false;
    // Without a camera nothing can be picked: the press belongs to the view.
    const qzCamera* camera = mEngine->getCamera();
    if (!camera) return false;
    int width = 0, height = 0;
    mEngine->getViewport(width, height);
    return mController->setMousePressed(*camera, mouse->pos().x(), mouse->pos().y(), width, height);
  }
  case QEvent::MouseButtonRelease: {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    return mController->setMouseReleased(mouse->pos().x(), mouse->pos().y());
  }
  case QEvent::MouseMove: {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    // There is no button test here, so moves without a pressed button reach the controller too.
    return mController->setMousePos(mouse->pos().x(), mouse->pos().y());
  }
  default: return false;
  }
}

} // namespace qz
