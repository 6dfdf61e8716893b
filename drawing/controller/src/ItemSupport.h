#pragma once

#include <QColor>
#include <QPen>
#include <QPointer>
#include <QRectF>

#include <Drawing/CornerGrabber.h>

#include <vector>

class QGraphicsItem;
class QObject;

namespace kv::drawing::controller::itemsupport {

/// The graphics objects of one controller item. Each is deleted with the
/// list unless the scene (through a deleted parent) got there first.
class OwnedGraphics {
public:
  OwnedGraphics() = default;
  OwnedGraphics(const OwnedGraphics&) = delete;
  OwnedGraphics& operator=(const OwnedGraphics&) = delete;
  ~OwnedGraphics();

  void add(QObject* graphics);
  void setParentItem(QGraphicsItem* parent);

private:
  std::vector<QPointer<QObject>> mGraphics;
};

/// Connects (or disconnects) every handle's `resized()` to `slot` for the
/// length of one resize gesture.
template <class Item>
void followResizes(const std::vector<view::CornerGrabber*>& handles, Item* item, void (Item::*slot)(), bool follow) {
  for (view::CornerGrabber* handle : handles) {
    if (follow)
      QObject::connect(handle, &view::CornerGrabber::resized, item, slot, Qt::UniqueConnection);
    else
      QObject::disconnect(handle, &view::CornerGrabber::resized, item, slot);
  }
}

/// A resize handle for `corner`: z 1000, hidden, no parent.
view::CornerGrabber* newHandle(int corner);
/// Places a handle without letting it report a resize.
void place(view::CornerGrabber* handle, const QPointF& position, bool visible);
/// Places four handles on the corners of `rect` by their corner index
/// (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right), with the
/// diagonal resize cursor of their corner.
void placeCorners(const std::vector<view::CornerGrabber*>& handles, const QRectF& rect, bool visible);
/// The sketch's border pen: solid, square caps, bevel joins.
QPen borderPen(const QColor& color, int size);
/// A mouse target that may or may not be dragged and selected.
void setTargetEditable(QGraphicsItem* item, bool editable);

} // namespace kv::drawing::controller::itemsupport
