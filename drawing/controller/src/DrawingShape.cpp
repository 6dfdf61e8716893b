/*
 * Keeps a rectangular graphics view and its four corner handles in step with a PrimitiveShape, in
 * both directions. Model signals reach the change slots, which copy values into the view. Drags
 * and resizes change only the view while the mouse moves; the resulting rect is handed to commit
 * at the end. The moved and resized flags, cleared at the start of each gesture, keep a plain
 * click from committing anything. Access to the primitive goes through shapeOf, which gives null
 * for another kind of primitive.
 */
#include <Drawing/DrawingShape.h>

#include "ItemSupport.h"

#include <Drawing/CornerGrabber.h>
#include <Drawing/PrimitiveShape.h>
#include <Drawing/Shape.h>

#include <vector>

namespace kv::drawing::controller {

struct DrawingShape::Private {
  view::Shape* view = nullptr;
  std::vector<view::CornerGrabber*> handles;
  itemsupport::OwnedGraphics owned;  // last: deletes view and handles first
  bool moved = false;
  bool resized = false;
};

namespace {
model::PrimitiveShape* shapeOf(DrawingItem* item) { return qobject_cast<model::PrimitiveShape*>(item->primitive()); }
} // namespace

DrawingShape::DrawingShape(model::PrimitiveInterface* primitive, DrawingController* controller, view::Shape* view)
    : DrawingItem(primitive, controller), d(std::make_unique<Private>()) {
  d->view = view;
  d->owned.add(view);
  for (int corner = 0; corner < 4; ++corner) {
    view::CornerGrabber* handle = itemsupport::newHandle(corner);
    connect(handle, &view::CornerGrabber::resizeStart, this, &DrawingShape::onResizeStart);
    connect(handle, &view::CornerGrabber::resizeEnd, this, &DrawingShape::onResizeEnd);
    d->handles.push_back(handle);
    d->owned.add(handle);
  }
  tag(view);
  connect(view, &view::Shape::moveStart, this, &DrawingShape::onMoveStart);
  connect(view, &view::Shape::moveEnd, this, &DrawingShape::onMoveEnd);
  // The slots are called by hand once, before the signals are connected, so the view starts with
  // the primitive's current values.
  onZChanged();
  onRectChanged();
  onBorderColorChanged();
  onFillColorChanged();
  itemsupport::setTargetEditable(view, false);
  if (model::PrimitiveShape* shape = shapeOf(this)) {
    connect(shape, &model::PrimitiveInterface::zChanged, this, &DrawingShape::onZChanged);
    connect(shape, &model::PrimitiveShape::rectChanged, this, &DrawingShape::onRectChanged);
    connect(shape, &model::PrimitiveShape::borderColorChanged, this, &DrawingShape::onBorderColorChanged);
    connect(shape, &model::PrimitiveShape::borderSizeChanged, this, &DrawingShape::onBorderSizeChanged);
    connect(shape, &model::PrimitiveShape::fillColorChanged, this, &DrawingShape::onFillColorChanged);
  }
}

DrawingShape::~DrawingShape() = default;

QGraphicsItem* DrawingShape::graphicsItem() const { return d->view; }

void DrawingShape::setParentItem(QGraphicsItem* parent) { d->owned.setParentItem(parent); }

void DrawingShape::handleEditableChange(bool editable) { itemsupport::setTargetEditable(d->view, editable); }

void DrawingShape::handleActiveChange(bool active) {
  d->view->setActive(active);
  updateHandles();
}

void DrawingShape::onZChanged() {
  if (model::PrimitiveShape* shape = shapeOf(this)) d->view->setZValue(shape->z());
}

void DrawingShape::onRectChanged() {
  model::PrimitiveShape* shape = shapeOf(this);
  if (!shape) return;
  d->view->setCenter(shape->rect().center());
  d->view->setSize(shape->rect().size());
  updateHandles();
}

void DrawingShape::onBorderColorChanged() {
  if (model::PrimitiveShape* shape = shapeOf(this))
    d->view->setBorder(itemsupport::borderPen(shape->borderColor(), shape->borderSize()));
}

void DrawingShape::onBorderSizeChanged() { onBorderColorChanged(); }

void DrawingShape::onFillColorChanged() {
  if (model::PrimitiveShape* shape = shapeOf(this)) d->view->setFill(QBrush(shape->fillColor(), Qt::SolidPattern));
}

void DrawingShape::onMoveStart() {
  d->moved = false;
  // The moved signal is connected only between start and end, so position changes outside a
  // gesture do not set the flag, and a second start without an end adds no duplicate connection.
  connect(d->view, &view::Shape::moved, this, &DrawingShape::onMoved, Qt::UniqueConnection);
  emit graphicsMoveStart();
}

void DrawingShape::onMoved() {
  d->moved = true;
  emit graphicsMoved();
}

void DrawingShape::onMoveEnd() {
  disconnect(d->view, &view::Shape::moved, this, &DrawingShape::onMoved);
  if (!d->moved) return;
  d->moved = false;
  emit graphicsMoveEnd();
}

void DrawingShape::onGraphicsMoved() { updateHandles(); }

void DrawingShape::onGraphicsMoveEnd() { commit("rect", viewRect()); }

void DrawingShape::onResizeStart() {
  d->resized = false;
  itemsupport::followResizes(d->handles, this, &DrawingShape::onResized, true);
}

// Rebuilds the rectangle from the view and the one handle being dragged, found through sender, so
// this must run as a slot of a handle's signal.
void DrawingShape::onResized() {
  d->resized = true;
  auto* handle = qobject_cast<view::CornerGrabber*>(sender());
  if (!handle) return;
  const QPointF g = handle->pos();
  QRectF r = d->view->mapRectToParent(d->view->rect());
  switch (handle->corner()) {
  case 0: r.setTopLeft(g); break;
  case 1: r.setTopRight(g); break;
  case 2: r.setBottomLeft(g); break;
  default: r.setBottomRight(g); break;
  }
  d->view->setRect(r.normalized());
  // r still has its sign here, since normalized returned a copy. Bit 0 of a corner index means
  // right and bit 1 means bottom, so a crossed side flips one bit: dragging corner 3 past the left
  // side makes the width negative, flip is 1, and handle 3 becomes 2 while 2 becomes 3. Without
  // this, updateHandles would put the dragged handle back on the opposite side.
  const int flip = (r.width() < 0 ? 1 : 0) | (r.height() < 0 ? 2 : 0);
  if (flip != 0)
    for (view::CornerGrabber* each : d->handles) each->setCorner(each->corner() ^ flip);
  updateHandles();
}

void DrawingShape::onResizeEnd() {
  itemsupport::followResizes(d->handles, this, &DrawingShape::onResized, false);
  if (!d->resized) return;
  d->resized = false;
  commit("rect", viewRect());
}

QRectF DrawingShape::viewRect() const {
  const QSizeF size = d->view->size();
  return QRectF(d->view->center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// The handles are siblings of the view under one parent, so the view's rectangle is mapped to
// parent coordinates before its corners are used.
void DrawingShape::updateHandles() {
  itemsupport::placeCorners(d->handles, d->view->mapRectToParent(d->view->rect()), isActive());
}

} // namespace kv::drawing::controller
