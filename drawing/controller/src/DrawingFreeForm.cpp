/*
 * Keeps a polygon primitive and its graphics in step, with a drag handle for each vertex. Model
 * signals run the on...Changed methods, which copy values into the view. Drags go the other way:
 * they change the view first, and the model is written through commit once the change is finished.
 * Handles are placed from the view's polygon and position, not the model's, so they follow a drag
 * that the model does not know of yet.
 */
#include <Drawing/DrawingFreeForm.h>

#include "ItemSupport.h"

#include <Drawing/CornerGrabber.h>
#include <Drawing/FreeForm.h>
#include <Drawing/PrimitiveFreeForm.h>

#include <QCursor>

#include <vector>

namespace kv::drawing::controller {

struct DrawingFreeForm::Private {
  view::FreeForm* view = nullptr;
  std::vector<view::CornerGrabber*> handles;  // handle i on vertex i
  // Kept because handles are also created later, when the polygon gains vertices, and these need
  // the same parent as the graphics made before them.
  QGraphicsItem* parent = nullptr;
  itemsupport::OwnedGraphics owned;
  // True from the first moved signal of this item's own drag until the drag ends, which tells a
  // drag from a plain click.
  bool moved = false;
  bool resized = false;
};

namespace {
// Gives null when the primitive is gone or is of another class, so callers test the result before
// use.
model::PrimitiveFreeForm* freeFormOf(DrawingItem* item) {
  return qobject_cast<model::PrimitiveFreeForm*>(item->primitive());
}
} // namespace

DrawingFreeForm::DrawingFreeForm(model::PrimitiveInterface* primitive, DrawingController* controller)
    : DrawingItem(primitive, controller), d(std::make_unique<Private>()) {
  d->view = new view::FreeForm();
  d->owned.add(d->view);
  tag(d->view);
  connect(d->view, &view::Shape::moveStart, this, &DrawingFreeForm::onMoveStart);
  connect(d->view, &view::Shape::moveEnd, this, &DrawingFreeForm::onMoveEnd);
  // The signals connected below report later changes only, so the methods run once here to bring
  // in the present values. onPolygonChanged also creates the first handles, at a time when
  // d->parent is still null; setParentItem hands them their parent afterwards.
  onZChanged();
  onPosChanged();
  onPolygonChanged();
  onFillColorChanged();
  onBorderColorChanged();
  itemsupport::setTargetEditable(d->view, false);
  if (model::PrimitiveFreeForm* form = freeFormOf(this)) {
    connect(form, &model::PrimitiveInterface::zChanged, this, &DrawingFreeForm::onZChanged);
    connect(form, &model::PrimitiveFreeForm::posChanged, this, &DrawingFreeForm::onPosChanged);
    connect(form, &model::PrimitiveFreeForm::polygonChanged, this, &DrawingFreeForm::onPolygonChanged);
    connect(form, &model::PrimitiveFreeForm::fillColorChanged, this, &DrawingFreeForm::onFillColorChanged);
    connect(form, &model::PrimitiveFreeForm::borderColorChanged, this, &DrawingFreeForm::onBorderColorChanged);
    connect(form, &model::PrimitiveFreeForm::borderSizeChanged, this, &DrawingFreeForm::onBorderSizeChanged);
  }
}

DrawingFreeForm::~DrawingFreeForm() = default;

QGraphicsItem* DrawingFreeForm::graphicsItem() const { return d->view; }

void DrawingFreeForm::setParentItem(QGraphicsItem* parent) {
  d->parent = parent;
  d->owned.setParentItem(parent);
}

void DrawingFreeForm::handleEditableChange(bool editable) { itemsupport::setTargetEditable(d->view, editable); }

void DrawingFreeForm::handleActiveChange(bool active) {
  d->view->setActive(active);
  updateHandles();
}

void DrawingFreeForm::onZChanged() {
  if (model::PrimitiveFreeForm* form = freeFormOf(this)) d->view->setZValue(form->z());
}

void DrawingFreeForm::onPosChanged() {
  model::PrimitiveFreeForm* form = freeFormOf(this);
  if (!form) return;
  // The view must move before updateHandles, which adds the view's position to each vertex.
  d->view->setPos(form->pos());
  updateHandles();
}

void DrawingFreeForm::onPolygonChanged() {
  model::PrimitiveFreeForm* form = freeFormOf(this);
  if (!form) return;
  const QPolygonF polygon = form->getPolygon();
  d->view->setPolygon(polygon);
  // The model's polygon() is a flat list of x and y values, so 6 numbers make 3 vertices.
  const auto vertices = static_cast<std::size_t>(form->polygon().size() / 2);
  // Creates just the handles that are lacking: going from 3 to 5 vertices adds handles 3 and 4.
  // The number passed to newHandle must be the vertex index, since onResized and updateHandles use
  // corner() to index the polygon.
  while (d->handles.size() < vertices) {
    view::CornerGrabber* handle = itemsupport::newHandle(static_cast<int>(d->handles.size()));
    handle->setCursor(Qt::CrossCursor);
    handle->setParentItem(d->parent);
    connect(handle, &view::CornerGrabber::resizeStart, this, &DrawingFreeForm::onResizeStart);
    connect(handle, &view::CornerGrabber::resizeEnd, this, &DrawingFreeForm::onResizeEnd);
    d->handles.push_back(handle);
    d->owned.add(handle);
  }
  updateHandles();
}

void DrawingFreeForm::onFillColorChanged() {
  if (model::PrimitiveFreeForm* form = freeFormOf(this))
    d->view->setFill(QBrush(form->fillColor(), Qt::SolidPattern));
}

void DrawingFreeForm::onBorderColorChanged() {
  if (model::PrimitiveFreeForm* form = freeFormOf(this))
    d->view->setBorder(itemsupport::borderPen(form->borderColor(), form->borderSize()));
}

// The pen holds colour and width together, so either change rebuilds it whole.
void DrawingFreeForm::onBorderSizeChanged() { onBorderColorChanged(); }

void DrawingFreeForm::onMoveStart() {
  d->moved = false;
  // Connected for the length of a drag; the unique connection keeps a repeated start from running
  // onMoved twice for each step.
  connect(d->view, &view::Shape::moved, this, &DrawingFreeForm::onMoved, Qt::UniqueConnection);
  emit graphicsMoveStart();
}

void DrawingFreeForm::onMoved() {
  d->moved = true;
  updateHandles();
  emit graphicsMoved();
}

void DrawingFreeForm::onMoveEnd() {
  disconnect(d->view, &view::Shape::moved, this, &DrawingFreeForm::onMoved);
  // A press and release without movement stops here, so no move end is announced for it.
  if (!d->moved) return;
  d->moved = false;
  emit graphicsMoveEnd();
}

void DrawingFreeForm::onGraphicsMoved() {
  // During its own drag onMoved has already placed the handles before emitting graphicsMoved; this
  // covers moves that began elsewhere.
  if (!d->moved) updateHandles();
}

void DrawingFreeForm::onGraphicsMoveEnd() { commit("pos", d->view->pos()); }

void DrawingFreeForm::onResizeStart() {
  d->resized = false;
  itemsupport::followResizes(d->handles, this, &DrawingFreeForm::onResized, true);
}

void DrawingFreeForm::onResized() {
  d->resized = true;
  // The sender tells which vertex is dragged, so this method works only when run by a handle's
  // signal; a direct call has no sender and returns.
  auto* handle = qobject_cast<view::CornerGrabber*>(sender());
  if (!handle) return;
  QPolygonF polygon = d->view->polygon();
  const int vertex = handle->corner();
  // Handles outlive removed vertices, so an index can lie past the end of the present polygon.
  if (vertex < 0 || vertex >= polygon.size()) return;
  // Vertices are relative to the view's position, the reverse of the sum in updateHandles: a
  // handle at (130, 60) with the view at (100, 50) gives vertex (30, 10).
  polygon[vertex] = handle->pos() - d->view->pos();
  d->view->setPolygon(polygon);
  updateHandles();
}

void DrawingFreeForm::onResizeEnd() {
  itemsupport::followResizes(d->handles, this, &DrawingFreeForm::onResized, false);
  if (!d->resized) return;
  d->resized = false;
  // Flattened to the layout that onPolygonChanged counts: (0,0), (10,0), (10,5) becomes 0, 0, 10,
  // 0, 10, 5.
  QVariantList numbers;
  for (const QPointF& vertex : d->view->polygon()) numbers << vertex.x() << vertex.y();
  commit("polygon", numbers);
}

// Handles beyond the polygon's vertices (the list never shrinks) are hidden
// rather than placed from vertices that do not exist.
void DrawingFreeForm::updateHandles() {
  const QPolygonF polygon = d->view->polygon();
  for (view::CornerGrabber* handle : d->handles) {
    const int vertex = handle->corner();
    if (vertex < polygon.size())
      itemsupport::place(handle, d->view->pos() + polygon[vertex], isActive());
    else
      handle->setVisible(false);
  }
}

} // namespace kv::drawing::controller
