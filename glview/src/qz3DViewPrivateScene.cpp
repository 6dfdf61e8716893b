#include <qzGlView/qz3DViewPrivateScene.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QGestureEvent>
#include <QGraphicsItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace qz {

qz3DViewPrivateScene::qz3DViewPrivateScene(QGraphicsView* view, QObject* backgroundEventHandler, QObject* parent)
    : QGraphicsScene(parent), mView(view), mBackground(backgroundEventHandler) {}

qz3DViewPrivateScene::~qz3DViewPrivateScene() = default;

bool qz3DViewPrivateScene::overEmbeddedWidget(const QPointF& scenePos) const {
  for (QGraphicsItem* item : items(scenePos))
    if (item->acceptedMouseButtons() != Qt::NoButton && item->type() == QGraphicsProxyWidget::Type) return true;
  return false;
}

void qz3DViewPrivateScene::forwardMouse(QGraphicsSceneMouseEvent* event, QEvent::Type type) {
  if (!mBackground) return;
  const QPointF at = mView ? QPointF(mView->mapFromScene(event->scenePos())) : event->scenePos();
  QMouseEvent forwarded(type, at, event->button(), event->buttons(), event->modifiers());
  forwarded.setAccepted(false);
  QCoreApplication::sendEvent(mBackground, &forwarded);
}

void qz3DViewPrivateScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  QGraphicsScene::mousePressEvent(event);
  if (event->isAccepted() || overEmbeddedWidget(event->scenePos())) return;
  // Keyboard input stops going to an overlay item once the background is hit.
  clearFocus();
  forwardMouse(event, QEvent::MouseButtonPress);
}

void qz3DViewPrivateScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  QGraphicsScene::mouseReleaseEvent(event);
  if (event->isAccepted() || overEmbeddedWidget(event->scenePos())) return;
  forwardMouse(event, QEvent::MouseButtonRelease);
}

void qz3DViewPrivateScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
  QGraphicsScene::mouseDoubleClickEvent(event);
  if (event->isAccepted() || overEmbeddedWidget(event->scenePos())) return;
  forwardMouse(event, QEvent::MouseButtonDblClick);
}

void qz3DViewPrivateScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  QGraphicsScene::mouseMoveEvent(event);
  if (event->isAccepted()) return;
  forwardMouse(event, QEvent::MouseMove);
}

void qz3DViewPrivateScene::wheelEvent(QGraphicsSceneWheelEvent* event) {
  QGraphicsScene::wheelEvent(event);
  if (event->isAccepted() || !mBackground) return;
  const QPointF at = mView ? QPointF(mView->mapFromScene(event->scenePos())) : event->scenePos();
  const QPoint angle = event->orientation() == Qt::Horizontal ? QPoint(event->delta(), 0) : QPoint(0, event->delta());
  QWheelEvent forwarded(at, QPointF(event->screenPos()), QPoint(), angle, event->buttons(), event->modifiers(),
                        Qt::NoScrollPhase, false);
  forwarded.setAccepted(false);
  QCoreApplication::sendEvent(mBackground, &forwarded);
}

void qz3DViewPrivateScene::forwardKey(QKeyEvent* event) {
  if (!mBackground) return;
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                 event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                 static_cast<ushort>(event->count()));
  copy.setAccepted(false);
  QCoreApplication::sendEvent(mBackground, &copy);
  event->setAccepted(copy.isAccepted());
}

void qz3DViewPrivateScene::keyPressEvent(QKeyEvent* event) {
  QGraphicsScene::keyPressEvent(event);
  if (!event->isAccepted()) forwardKey(event);
}

void qz3DViewPrivateScene::keyReleaseEvent(QKeyEvent* event) {
  QGraphicsScene::keyReleaseEvent(event);
  if (!event->isAccepted()) forwardKey(event);
}

void qz3DViewPrivateScene::forwardDrag(QGraphicsSceneDragDropEvent* event, QEvent::Type type) {
  if (!mBackground) return;
  const QPoint at = mView ? mView->mapFromScene(event->scenePos()) : event->scenePos().toPoint();
  if (type == QEvent::Drop) {
    QDropEvent forwarded(at, event->dropAction(), event->mimeData(), event->buttons(), event->modifiers(), type);
    forwarded.setAccepted(false);
    QCoreApplication::sendEvent(mBackground, &forwarded);
    return;
  }
  QDragMoveEvent moved(at, event->dropAction(), event->mimeData(), event->buttons(), event->modifiers(), type);
  QDragEnterEvent entered(at, event->dropAction(), event->mimeData(), event->buttons(), event->modifiers());
  QDragMoveEvent& forwarded = type == QEvent::DragEnter ? entered : moved;
  forwarded.setAccepted(false);
  QCoreApplication::sendEvent(mBackground, &forwarded);
  if (forwarded.isAccepted()) {
    event->setDropAction(forwarded.dropAction());
    event->accept();
  } else {
    event->setDropAction(Qt::IgnoreAction);
  }
}

void qz3DViewPrivateScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
  QGraphicsScene::dragEnterEvent(event);
  forwardDrag(event, QEvent::DragEnter);
}

void qz3DViewPrivateScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
  QGraphicsScene::dragMoveEvent(event);
  forwardDrag(event, QEvent::DragMove);
}

void qz3DViewPrivateScene::dragLeaveEvent(QGraphicsSceneDragDropEvent* event) {
  QGraphicsScene::dragLeaveEvent(event);
  if (!mBackground) return;
  QDragLeaveEvent forwarded;
  forwarded.setAccepted(false);
  QCoreApplication::sendEvent(mBackground, &forwarded);
}

void qz3DViewPrivateScene::dropEvent(QGraphicsSceneDragDropEvent* event) {
  QGraphicsScene::dropEvent(event);
  forwardDrag(event, QEvent::Drop);
}

bool qz3DViewPrivateScene::event(QEvent* event) {
  switch (event->type()) {
  case QEvent::Gesture: {
    QGraphicsScene::event(event);
    if (mBackground) {
      QGestureEvent forwarded(static_cast<QGestureEvent*>(event)->gestures());
      QCoreApplication::sendEvent(mBackground, &forwarded);
    }
    return false;
  }
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
    return handleTouch(static_cast<QTouchEvent*>(event));
  default:
    return QGraphicsScene::event(event);
  }
}

bool qz3DViewPrivateScene::hasActiveRouteTo(const QGraphicsItem* target) const {
  for (const auto& [id, route] : mTouchRoutes)
    if (route.active && route.routed && route.target == target) return true;
  return false;
}

bool qz3DViewPrivateScene::sendTouch(QGraphicsItem* target, QTouchEvent& event) {
  if (target) return QGraphicsScene::sendEvent(target, &event);
  return mBackground && QCoreApplication::sendEvent(mBackground, &event);
}

void qz3DViewPrivateScene::addPending(const QTouchEvent::TouchPoint& point, TouchRoute& route) {
  PendingTouch& pending = mPending[route.target];
  pending.states |= point.state();
  pending.points.append(point);
  if (point.state() == Qt::TouchPointReleased) route = TouchRoute();
}

void qz3DViewPrivateScene::routeNewPoint(const QTouchEvent& event, const QTouchEvent::TouchPoint& point,
                                         TouchRoute& route) {
  QTouchEvent begin(QEvent::TouchBegin, event.device(), event.modifiers(), point.state(), {point});
  bool found = false;
  for (QGraphicsItem* item : items(point.scenePos())) {
    if (!item->acceptTouchEvents()) continue;
    if (hasActiveRouteTo(item)) {
      route.target = item;
      found = true;
      break;
    }
    begin.setAccepted(false);
    if (QGraphicsScene::sendEvent(item, &begin) && begin.isAccepted()) {
      route.target = item;
      found = true;
      break;
    }
  }
  if (found) {
    route.routed = true;
  } else if (hasActiveRouteTo(nullptr)) {
    route.target = nullptr;
    route.routed = true;
  } else {
    begin.setAccepted(false);
    if (mBackground && QCoreApplication::sendEvent(mBackground, &begin) && begin.isAccepted()) {
      route.target = nullptr;
      route.routed = true;
    }
  }
  route.active = true;
  if (route.routed) addPending(point, route);
}

void qz3DViewPrivateScene::forgetRemovedTargets() {
  const auto toItem = [](const auto& entry) { return entry.second.routed && entry.second.target; };
  if (std::none_of(mTouchRoutes.begin(), mTouchRoutes.end(), toItem)) return;
  // An item deleted or taken out of the scene while a finger is on it must
  // not be sent anything more: its points stay down, taken by nobody.
  const QList<QGraphicsItem*> live = items();
  for (auto& [id, route] : mTouchRoutes)
    if (route.routed && route.target && !live.contains(route.target)) {
      route.routed = false;
      route.target = nullptr;
    }
}

bool qz3DViewPrivateScene::handleTouch(QTouchEvent* event) {
  if (event->type() == QEvent::TouchBegin) mTouchRoutes.clear();
  forgetRemovedTargets();
  event->setAccepted(true);
  mPending.clear();
  for (const QTouchEvent::TouchPoint& point : event->touchPoints()) {
    TouchRoute& route = mTouchRoutes[point.id()];
    if (route.active) {
      if (route.routed) addPending(point, route);
    } else if (point.state() == Qt::TouchPointPressed) {
      routeNewPoint(*event, point, route);
    }
  }
  // Taken out first: a target's handler may start another touch round.
  std::map<QGraphicsItem*, PendingTouch> pending;
  pending.swap(mPending);
  for (auto& [target, touch] : pending) {
    QTouchEvent update(QEvent::TouchUpdate, event->device(), event->modifiers(), touch.states, touch.points);
    sendTouch(target, update);
    if (!hasActiveRouteTo(target)) {
      QTouchEvent end(QEvent::TouchEnd, event->device(), event->modifiers(), Qt::TouchPointStates(), {});
      sendTouch(target, end);
    }
  }
  return true;
}

} // namespace qz
