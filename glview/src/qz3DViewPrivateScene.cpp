/*
 * Draws an engine's frame beneath the items of a graphics scene and offers a background handler
 * the input that those items leave over. A paint runs drawBackground, which lays the optional
 * brush and lets the engine restore its frame, then the items, then drawForeground, which times
 * paints and refreshes the statistics text. Mouse, wheel and key events pass through the base
 * scene first and go on if left unaccepted; drags and gestures go on either way. Touch bypasses
 * the base scene: a finger gets its route in mTouchRoutes when pressed, and mPending gathers the
 * points per target before they are sent.
 */
#include <qzGlView/qz3DViewPrivateScene.h>

#include <qzGlView/qz3DView.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <qzSystem/qzHighResTimer.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <QBrush>
#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsTextItem>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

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

namespace {

/// The averaging window of the paint interval: more paints and more time
/// than these before a new average (and a new statistics text).
constexpr int kPaintsPerAverage = 10;
constexpr double kAverageWindowMs = 500.0;

// The path points into the Qt resource system, so the image loads only while its resource is
// registered.
QBrush checkerBrush() { return QBrush(QPixmap(QStringLiteral(":/resources/checker.png"))); }

} // namespace

// The view may be null or a plain QGraphicsView: mFrameView is then null and drawBackground hands
// its painter to nobody.
qz3DViewPrivateScene::qz3DViewPrivateScene(QGraphicsView* view, QObject* backgroundEventHandler, QObject* parent)
    : QGraphicsScene(parent), mView(view), mFrameView(dynamic_cast<qz3DView*>(view)),
      mBackground(backgroundEventHandler), mBrush(std::make_unique<QBrush>()),
      mPaintTimer(std::make_unique<qzHighResTimer>()) {
  mPaintTimer->start();
  // The scene owns this item and the item owns its shadow effect, so the destructor has neither to
  // delete.
  mStatistics = addText(QString(), QFont());
  QFont font(QStringLiteral("Consolas"));
  font.setPixelSize(11);
  mStatistics->setFont(font);
  mStatistics->setPos(0, 0);
  mStatistics->setDefaultTextColor(Qt::white);
  mStatistics->hide();
  auto* shadow = new QGraphicsDropShadowEffect();
  shadow->setOffset(2, 2);
  shadow->setColor(Qt::black);
  shadow->setBlurRadius(0);
  mStatistics->setGraphicsEffect(shadow);
  setFrameBrush(QBrush(), true);
}

qz3DViewPrivateScene::~qz3DViewPrivateScene() = default;

// With resetToChecker set, the brush argument is ignored. No repaint is requested here, so the
// change shows at the next paint.
void qz3DViewPrivateScene::setFrameBrush(const QBrush& brush, bool resetToChecker) {
  *mBrush = resetToChecker ? checkerBrush() : brush;
}

void qz3DViewPrivateScene::drawBackground(QPainter* painter, const QRectF&) {
  if (!mEngine || !mEngine->isEnabled() || !painter->paintEngine()) return;
  const bool gl = mEngine->needOpenGL();
  const QPaintEngine::Type type = painter->paintEngine()->type();
  if (gl && type != QPaintEngine::OpenGL && type != QPaintEngine::OpenGL2) {
    qWarning("Your renderer needs OpenGL context\n");
    return;
  }
  // Set after the early returns and cleared at the end, so the view holds this painter just while
  // the frame is composed.
  if (mFrameView) mFrameView->setCurrentPainter(painter);
  bool filled = false;
  if (mBrush && mBrushEnabled && mView) {
    const QBrush kept = painter->brush();
    painter->setBrush(*mBrush);
    // One pixel beyond the view on every side: the outline stays outside.
    painter->drawRect(QRectF(-1, -1, mView->width() + 1, mView->height() + 1));
    painter->setBrush(kept);
    filled = true;
  }
  if (gl) {
    // Ends the painter's own drawing, brush included, before raw GL calls start. The pushes save
    // state that the engine may change, and the pops after the frame restore it.
    painter->beginNativePainting();
    glPushAttrib(0xFFFFF);
    glPushClientAttrib(0xFFFFF);
    if (filled) {
      // Transparent parts of the frame let the brush show through.
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      // Colour is mixed by the frame's alpha, while the stored alpha is the frame's own: at alpha
      // 0.25 a pixel shows a quarter frame and three quarters brush, and keeps 0.25.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    } else {
      glDisable(GL_BLEND);
    }
  }
  mEngine->restorePreviousFrame();
  if (gl) {
    glDisable(GL_BLEND);
    // Both pops must match the pushes above, or the attribute stacks, which have a limited depth,
    // would fill up paint by paint.
    glPopClientAttrib();
    glPopAttrib();
    // The paint engine expects no program or buffer of the engine bound.
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    painter->endNativePainting();
  }
  if (mFrameView) mFrameView->setCurrentPainter(nullptr);
}

void qz3DViewPrivateScene::drawForeground(QPainter*, const QRectF&) {
  if (!mEngine) return;
  ++mPaintCount;
  const double elapsed = mPaintTimer->getElapsedTimeInMilliSec();
  bool averaged = false;
  // Both limits must be passed. At 60 paints a second the time decides, after about 31 paints; at
  // one paint every 100 ms the count decides, and the eleventh closes the window at 1100 ms.
  if (mPaintCount > kPaintsPerAverage && elapsed > kAverageWindowMs) {
    mPaintTimer->start();
    // Pauses between paints count too, so this is the interval from paint to paint: 550 ms over 11
    // paints give 50 ms.
    mAverageMs = static_cast<float>(elapsed / mPaintCount);
    mPaintCount = 0;
    averaged = true;
  }
  const qzStatisticsCollector* collector = mEngine->getStatCollector();
  // Checked after the averaging, so windows keep turning over while the statistics are off and the
  // first text after switching them on covers recent paints.
  if (!collector || collector->getInfoLevel() == qzStatisticsCollector::LEVEL_OFF) {
    mStatistics->hide();
    return;
  }
  // The text changes at most once per averaging window.
  if (!averaged) return;
  QString text;
  for (const std::string& line : collector->getStatsResult()) text += QString::fromStdString(line) + '\n';
  if (collector->getInfoLevel() == qzStatisticsCollector::LEVEL_DETAILS)
    text += QStringLiteral("QGraphicsScene drawn in : ") + QString::number(mAverageMs, 'g', 6) +
            QStringLiteral("ms\n");
  mStatistics->setPlainText(text);
  mStatistics->show();
}

// True if a proxy that takes mouse buttons lies anywhere under the point, even below other items.
// Clicks that an embedded widget ignored are thereby kept from the background.
bool qz3DViewPrivateScene::overEmbeddedWidget(const QPointF& scenePos) const {
  for (QGraphicsItem* item : items(scenePos))
    if (item->acceptedMouseButtons() != Qt::NoButton && item->type() == QGraphicsProxyWidget::Type) return true;
  return false;
}

// Rebuilds the scene event as a widget event in view coordinates: in an unscaled view scrolled
// right by 100, scene x 150 becomes 50. The handler's answer is not copied back.
void qz3DViewPrivateScene::forwardMouse(QGraphicsSceneMouseEvent* event, QEvent::Type type) {
  if (!mBackground) return;
  const QPointF at = mView ? QPointF(mView->mapFromScene(event->scenePos())) : event->scenePos();
  QMouseEvent forwarded(type, at, event->button(), event->buttons(), event->modifiers());
  forwarded.setAccepted(false);
  QCoreApplication::sendEvent(mBackground, &forwarded);
}

void qz3DViewPrivateScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // The base scene goes first, because its items decide whether the event ends up accepted.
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
  // Unlike clicks, moves that an embedded widget ignores still reach the background.
  if (event->isAccepted()) return;
  forwardMouse(event, QEvent::MouseMove);
}

void qz3DViewPrivateScene::wheelEvent(QGraphicsSceneWheelEvent* event) {
  QGraphicsScene::wheelEvent(event);
  if (event->isAccepted() || !mBackground) return;
  const QPointF at = mView ? QPointF(mView->mapFromScene(event->scenePos())) : event->scenePos();
  // The single delta goes on the axis of its orientation: a vertical 120 becomes (0, 120).
  const QPoint angle = event->orientation() == Qt::Horizontal ? QPoint(event->delta(), 0) : QPoint(0, event->delta());
  QWheelEvent forwarded(at, QPointF(event->screenPos()), QPoint(), angle, event->buttons(), event->modifiers(),
                        Qt::NoScrollPhase, false);
  forwarded.setAccepted(false);
  QCoreApplication::sendEvent(mBackground, &forwarded);
}

void qz3DViewPrivateScene::forwardKey(QKeyEvent* event) {
  if (!mBackground) return;
  // The copy starts unaccepted, so the answer written back tells whether the handler took the key.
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
  // An enter event needs its own class, since handlers cast by event type; the common base class
  // lets the code below treat both alike.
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
  // A leave event carries no position or data, so it does not go through forwardDrag.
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
      // The background receives the same gesture objects as the items did, whatever the items
      // answered.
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

// A null target stands for the background handler. Points that nobody took are active but not
// routed, and do not count.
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
  // The target is read before a release clears the route. The last point is still delivered, but
  // the finger no longer counts as active.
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
    // An item that already holds a finger gets the new one without a second TouchBegin; the point
    // reaches it in this round's update.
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
  // Set even if nobody took the point, so that its later moves are dropped instead of being
  // offered again.
  route.active = true;
  if (route.routed) addPending(point, route);
}

void qz3DViewPrivateScene::forgetRemovedTargets() {
  const auto toItem = [](const auto& entry) { return entry.second.routed && entry.second.target; };
  if (std::none_of(mTouchRoutes.begin(), mTouchRoutes.end(), toItem)) return;
  // An item deleted or taken out of the scene while a finger is on it must
  // not be sent anything more: its points stay down, taken by nobody.
  const QList<QGraphicsItem*> live = items();
  // The stored pointers are compared and not followed, as the item may already be deleted.
  for (auto& [id, route] : mTouchRoutes)
    if (route.routed && route.target && !live.contains(route.target)) {
      route.routed = false;
      route.target = nullptr;
    }
}

bool qz3DViewPrivateScene::handleTouch(QTouchEvent* event) {
  if (event->type() == QEvent::TouchBegin) mTouchRoutes.clear();
  forgetRemovedTargets();
  // Accepted even if no target wants a point, since Qt sends no updates for a touch sequence whose
  // begin was refused.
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
    // With two fingers on an item, lifting one sends just an update; lifting the other sends its
    // update and then a TouchEnd without points.
    if (!hasActiveRouteTo(target)) {
      QTouchEvent end(QEvent::TouchEnd, event->device(), event->modifiers(), Qt::TouchPointStates(), {});
      sendTouch(target, end);
    }
  }
  return true;
}

} // namespace qz
