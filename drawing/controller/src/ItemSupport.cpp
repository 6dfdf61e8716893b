/*
 * Shared helpers for controller items: deleting their graphics objects, placing resize handles and
 * switching a mouse target on or off. Handles carry their own corner index, and placeCorners goes
 * by that index rather than by list order, so callers may renumber them.
 */
#include "ItemSupport.h"

#include <Drawing/CornerGrabber.h>

#include <QCursor>
#include <QGraphicsItem>
#include <QSignalBlocker>

namespace kv::drawing::controller::itemsupport {

OwnedGraphics::~OwnedGraphics() {
  // An object already deleted elsewhere has a null QPointer, and deleting null does nothing.
  for (const QPointer<QObject>& graphics : mGraphics) delete graphics.data();
}

void OwnedGraphics::add(QObject* graphics) { mGraphics.emplace_back(graphics); }

void OwnedGraphics::setParentItem(QGraphicsItem* parent) {
  for (const QPointer<QObject>& graphics : mGraphics)
    if (auto* item = dynamic_cast<QGraphicsItem*>(graphics.data())) item->setParentItem(parent);
}

view::CornerGrabber* newHandle(int corner) {
  auto* handle = new view::CornerGrabber(nullptr, corner);
  handle->setZValue(1000);
  handle->setVisible(false);
  return handle;
}

void place(view::CornerGrabber* handle, const QPointF& position, bool visible) {
  {
    // Without the blocker, placing handles from inside a resize slot could trigger that slot
    // again.
    const QSignalBlocker blocker(handle);
    handle->setPos(position);
  }
  handle->setVisible(visible);
}

void placeCorners(const std::vector<view::CornerGrabber*>& handles, const QRectF& rect, bool visible) {
  for (view::CornerGrabber* handle : handles) {
    const int corner = handle->corner();
    const QPointF position = corner == 0   ? rect.topLeft()
                             : corner == 1 ? rect.topRight()
                             : corner == 2 ? rect.bottomLeft()
                                           : rect.bottomRight();
    // Set on each placement because a handle's corner can change; 0 and 3 lie on one diagonal, 1
    // and 2 on the other.
    handle->setCursor(corner == 0 || corner == 3 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    place(handle, position, visible);
  }
}

QPen borderPen(const QColor& color, int size) {
  return QPen(QBrush(color, Qt::SolidPattern), size, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void setTargetEditable(QGraphicsItem* item, bool editable) {
  if (editable)
    item->setCursor(Qt::SizeAllCursor);
  else
    item->unsetCursor();
  item->setFlag(QGraphicsItem::ItemIsMovable, editable);
  item->setFlag(QGraphicsItem::ItemIsSelectable, editable);
  item->setAcceptedMouseButtons(editable ? Qt::LeftButton | Qt::RightButton : Qt::NoButton);
}

} // namespace kv::drawing::controller::itemsupport
