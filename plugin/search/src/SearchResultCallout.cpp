/*
 * Draws a small disc on a graphics scene and turns mouse presses on it into user actions. The
 * owner places it with setTarget, which also stores the index of the thing pointed at;
 * sceneEventFilter sends that index back with userAction. Hiding resets the index to -1, so the
 * receiver can tell a call-out without a target.
 */
#include <LumerisPlugin/SearchResultCallout.h>

#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPen>

namespace kv::client {

SearchResultCallout::SearchResultCallout(QGraphicsScene* scene)
    : mDisc(new QGraphicsEllipseItem(this)), mScene(scene) {
  // The action travels in signal arguments (queued connections, spies).
  qRegisterMetaType<CallOutAction>("kv::client::SearchResultCallout::CallOutAction");
  // The disc is a child and enters the scene along with this item; it must be there before the
  // event filter is installed, as Qt accepts filters only between items of one scene.
  if (mScene) mScene->addItem(this);
  mDisc->installSceneEventFilter(this);
  hide();
  mDisc->setRect(-8, -8, 16, 16);
}

SearchResultCallout::~SearchResultCallout() {
  if (mScene && mDisc->scene() == mScene) mScene->removeItem(mDisc);
  delete mDisc;
}

void SearchResultCallout::hideCallout() {
  mIndex = -1;
  hide();
}

void SearchResultCallout::setTarget(int index, float x, float y, bool outOfArea, float zValue) {
  mIndex = index;
  mDisc->setPen(QPen(QBrush(Qt::white), 2));
  mDisc->setBrush(QBrush(outOfArea ? QColor(200, 120, 120, 255) : QColor(200, 32, 32, 255)));
  setZValue(zValue);
  setPos(x, y);
  show();
}

// Returning true keeps a handled event from the disc; other events go on to the base class. Qt
// delivers a press before a double click, so a left double click emits Select and then Center.
bool SearchResultCallout::sceneEventFilter(QGraphicsItem* watched, QEvent* event) {
  const auto action = [event]() -> int {
    if (event->type() != QEvent::GraphicsSceneMousePress &&
        event->type() != QEvent::GraphicsSceneMouseDoubleClick)
      return -1;
    const auto* mouse = static_cast<QGraphicsSceneMouseEvent*>(event);
    if (event->type() == QEvent::GraphicsSceneMouseDoubleClick)
      return mouse->button() == Qt::LeftButton ? Center : -1;
    if (mouse->button() == Qt::LeftButton) return Select;
    if (mouse->button() == Qt::MiddleButton) return Reorient;
    // The modifiers are compared as a whole: Alt with the right button reorients, Alt+Shift does
    // not.
    if (mouse->button() == Qt::RightButton && mouse->modifiers() == Qt::AltModifier)
      return Reorient;
    return -1;
  }();
  if (action < 0) return QGraphicsObject::sceneEventFilter(watched, event);
  event->accept();
  emit userAction(CallOutAction(action), mIndex);
  return true;
}

} // namespace kv::client
