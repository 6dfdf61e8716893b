/*
 * An invisible scene item that covers a settable rectangle and turns context menu events there
 * into a signal, while letting mouse presses through.
 */
#include <Drawing/EventHandler.h>

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>

namespace kv::drawing::controller {

EventHandler::EventHandler(QGraphicsItem* parent) : QObject(nullptr), QGraphicsItem(parent) {
  setFlag(ItemHasNoContents);
}

EventHandler::~EventHandler() = default;

QRectF EventHandler::rect() const { return mRect; }

void EventHandler::setRect(const QRectF& rect) {
  if (rect == mRect) return;
  // Must come before mRect changes, because the scene still needs the old bounds for its index.
  prepareGeometryChange();
  mRect = rect;
  emit rectChanged();
  update();
}

QRectF EventHandler::boundingRect() const { return mRect; }

void EventHandler::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void EventHandler::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
  event->accept();
  emit contextMenuRequested(this);
}

// An ignored press is offered to the item beneath.
void EventHandler::mousePressEvent(QGraphicsSceneMouseEvent* event) { event->ignore(); }

} // namespace kv::drawing::controller
