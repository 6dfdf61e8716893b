/*
 * Keeps a line primitive and its graphics in step, with a handle on each end point. Model signals
 * copy line, pen and arrow heads into the view. Moving the whole line and dragging one end both
 * change the view's line first and finish by committing the same "line" value. The handles follow
 * the view's line, so they stay on the ends while the model still holds the old one.
 */
#include <Drawing/DrawingLine.h>

#include "ItemSupport.h"

#include <Drawing/CornerGrabber.h>
#include <Drawing/Line.h>
#include <Drawing/PrimitiveLine.h>

#include <QCursor>

#include <vector>

namespace kv::drawing::controller {

struct DrawingLine::Private {
  view::Line* view = nullptr;
  std::vector<view::CornerGrabber*> handles;  // corner 0: end point, 1: start point
  itemsupport::OwnedGraphics owned;
  // Set by the first moved signal of a drag on this item and cleared at its end; onGraphicsMoved
  // reads it to avoid placing the handles twice.
  bool moved = false;
  bool resized = false;
};

namespace {
// Null if the primitive is missing or not a line, in which case the callers do nothing.
model::PrimitiveLine* lineOf(DrawingItem* item) { return qobject_cast<model::PrimitiveLine*>(item->primitive()); }
} // namespace

DrawingLine::DrawingLine(model::PrimitiveInterface* primitive, DrawingController* controller)
    : DrawingItem(primitive, controller), d(std::make_unique<Private>()) {
  d->view = new view::Line();
  d->owned.add(d->view);
  // The number given here decides which end a handle controls, both when it is placed and when it
  // is dragged, so it must agree with updateHandles and onResized.
  for (int corner = 0; corner < 2; ++corner) {
    view::CornerGrabber* handle = itemsupport::newHandle(corner);
    connect(handle, &view::CornerGrabber::resizeStart, this, &DrawingLine::onResizeStart);
    connect(handle, &view::CornerGrabber::resizeEnd, this, &DrawingLine::onResizeEnd);
    d->handles.push_back(handle);
    d->owned.add(handle);
  }
  tag(d->view);
  connect(d->view, &view::Shape::moveStart, this, &DrawingLine::onMoveStart);
  connect(d->view, &view::Shape::moveEnd, this, &DrawingLine::onMoveEnd);
  // Fills the view from the model before the connections exist, since signals tell of later
  // changes only. The handles are placed as part of onLineChanged.
  onZChanged();
  onLineChanged();
  onBorderColorChanged();
  onArrowHeadStartChanged();
  onArrowHeadEndChanged();
  onArrowHeadStartSizeChanged();
  onArrowHeadEndSizeChanged();
  itemsupport::setTargetEditable(d->view, false);
  if (model::PrimitiveLine* line = lineOf(this)) {
    connect(line, &model::PrimitiveInterface::zChanged, this, &DrawingLine::onZChanged);
    connect(line, &model::PrimitiveLine::lineChanged, this, &DrawingLine::onLineChanged);
    connect(line, &model::PrimitiveLine::borderColorChanged, this, &DrawingLine::onBorderColorChanged);
    connect(line, &model::PrimitiveLine::borderSizeChanged, this, &DrawingLine::onBorderSizeChanged);
    connect(line, &model::PrimitiveLine::arrowHeadStartChanged, this, &DrawingLine::onArrowHeadStartChanged);
    connect(line, &model::PrimitiveLine::arrowHeadEndChanged, this, &DrawingLine::onArrowHeadEndChanged);
    connect(line, &model::PrimitiveLine::arrowHeadStartSizeChanged, this,
            &DrawingLine::onArrowHeadStartSizeChanged);
    connect(line, &model::PrimitiveLine::arrowHeadEndSizeChanged, this, &DrawingLine::onArrowHeadEndSizeChanged);
  }
}

DrawingLine::~DrawingLine() = default;

QGraphicsItem* DrawingLine::graphicsItem() const { return d->view; }

void DrawingLine::setParentItem(QGraphicsItem* parent) { d->owned.setParentItem(parent); }

void DrawingLine::handleEditableChange(bool editable) { itemsupport::setTargetEditable(d->view, editable); }

void DrawingLine::handleActiveChange(bool active) {
  d->view->setActive(active);
  updateHandles();
}

void DrawingLine::onZChanged() {
  if (model::PrimitiveLine* line = lineOf(this)) d->view->setZValue(line->z());
}

void DrawingLine::onLineChanged() {
  model::PrimitiveLine* line = lineOf(this);
  if (!line) return;
  // Must come before updateHandles, which reads the end points back from the view.
  d->view->setLine(line->line());
  updateHandles();
}

void DrawingLine::onBorderColorChanged() {
  if (model::PrimitiveLine* line = lineOf(this))
    d->view->setBorder(itemsupport::borderPen(line->borderColor(), line->borderSize()));
}

// Colour and width go into one pen, so a new width means building the pen again.
void DrawingLine::onBorderSizeChanged() { onBorderColorChanged(); }

void DrawingLine::onArrowHeadStartChanged() {
  if (model::PrimitiveLine* line = lineOf(this)) d->view->setArrowHeadStart(line->arrowHeadStart());
}

void DrawingLine::onArrowHeadEndChanged() {
  if (model::PrimitiveLine* line = lineOf(this)) d->view->setArrowHeadEnd(line->arrowHeadEnd());
}

void DrawingLine::onArrowHeadStartSizeChanged() {
  if (model::PrimitiveLine* line = lineOf(this)) d->view->setArrowHeadStartSize(line->arrowHeadStartSize());
}

void DrawingLine::onArrowHeadEndSizeChanged() {
  if (model::PrimitiveLine* line = lineOf(this)) d->view->setArrowHeadEndSize(line->arrowHeadEndSize());
}

void DrawingLine::onMoveStart() {
  d->moved = false;
  // A second start without an end in between must not connect onMoved twice, or each step would be
  // announced twice.
  connect(d->view, &view::Shape::moved, this, &DrawingLine::onMoved, Qt::UniqueConnection);
  emit graphicsMoveStart();
}

void DrawingLine::onMoved() {
  d->moved = true;
  // Done before the signal, so that listeners find the handles already on the moved ends.
  updateHandles();
  emit graphicsMoved();
}

void DrawingLine::onMoveEnd() {
  disconnect(d->view, &view::Shape::moved, this, &DrawingLine::onMoved);
  // Ends a plain click quietly; graphicsMoveEnd follows only a drag that moved the line.
  if (!d->moved) return;
  d->moved = false;
  emit graphicsMoveEnd();
}

void DrawingLine::onGraphicsMoved() {
  // Skipped during this item's own drag, where onMoved has placed the handles; needed when the
  // move started elsewhere.
  if (!d->moved) updateHandles();
}

// Commits both end points rather than a position, so the view's line() has to include the move
// already.
void DrawingLine::onGraphicsMoveEnd() { commit("line", d->view->line()); }

void DrawingLine::onResizeStart() {
  d->resized = false;
  // Starts listening to the handles' movement for this drag; onResizeEnd makes the matching call
  // with false.
  itemsupport::followResizes(d->handles, this, &DrawingLine::onResized, true);
}

void DrawingLine::onResized() {
  d->resized = true;
  auto* handle = qobject_cast<view::CornerGrabber*>(sender());
  // Without a handle as sender there is no telling which end to move, so a direct call changes
  // nothing in the view.
  if (!handle) return;
  const QLineF line = d->view->line();
  // Replaces one end and keeps the other. For a line from (0,0) to (100,0), dragging corner 0 to
  // (100,40) gives (0,0) to (100,40), while dragging corner 1 to (10,5) gives (10,5) to (100,0).
  d->view->setLine(handle->corner() == 0 ? QLineF(line.p1(), handle->pos()) : QLineF(handle->pos(), line.p2()));
  updateHandles();
}

void DrawingLine::onResizeEnd() {
  itemsupport::followResizes(d->handles, this, &DrawingLine::onResized, false);
  // A handle pressed and released without a resize leaves the model untouched.
  if (!d->resized) return;
  d->resized = false;
  commit("line", d->view->line());
}

void DrawingLine::updateHandles() {
  const QLineF line = d->view->line();
  for (view::CornerGrabber* handle : d->handles) {
    const bool end = handle->corner() == 0;
    handle->setCursor(end ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    // The end points are used as handle positions directly, without adding the view's pos() as the
    // free form does, so line and handles must share one coordinate system. onResized depends on
    // the same rule when it stores handle->pos() as an end point.
    itemsupport::place(handle, end ? line.p2() : line.p1(), isActive());
  }
}

} // namespace kv::drawing::controller
