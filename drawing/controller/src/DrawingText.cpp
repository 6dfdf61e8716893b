/*
 * Shows a text as three stacked items: the text, a frame that takes drags and shows the state, and
 * a background that paints border and fill. Model changes flow into the text item, and
 * updateFrame(true) then fits frame, background and handles round it. During a move or resize the
 * frame leads instead, through updateFrame(false), and the new position or width is committed at
 * the end. Typing is committed when editing ends. updateVisual picks the frame's look from the
 * moved, resized and active flags and the text's interaction flags, so it has to follow changes to
 * them.
 */
#include <Drawing/DrawingText.h>

#include "ItemSupport.h"

#include <Drawing/CornerGrabber.h>
#include <Drawing/PrimitiveText.h>
#include <Drawing/Rectangle.h>
#include <Drawing/Text.h>

#include <QCursor>

#include <vector>

namespace kv::drawing::controller {

struct DrawingText::Private {
  view::Rectangle* frame = nullptr;
  view::Rectangle* background = nullptr;
  view::Text* text = nullptr;
  bool edited = false;
  bool moved = false;
  std::vector<view::CornerGrabber*> handles;
  bool resized = false;
  bool active = false;
  itemsupport::OwnedGraphics owned;
};

namespace {
model::PrimitiveText* textOf(DrawingItem* item) { return qobject_cast<model::PrimitiveText*>(item->primitive()); }

// The frame's rectangle as dragged, not normalised: a handle dragged across
// the opposite side gives a negative width.
QRectF unnormalised(const view::Shape& shape) {
  const QSizeF size = shape.size();
  return QRectF(shape.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

bool inEditorMode(const view::Text& text) {
  // All three flags must be set: text that can merely be selected does not count as being edited.
  const Qt::TextInteractionFlags editor =
      Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
  return (text.textInteractionFlags() & editor) == editor;
}
} // namespace

DrawingText::DrawingText(model::PrimitiveInterface* primitive, DrawingController* controller)
    : DrawingItem(primitive, controller), d(std::make_unique<Private>()) {
  d->frame = new view::Rectangle();
  d->frame->setBorder(QPen(Qt::transparent));
  d->frame->setFill(QBrush(Qt::transparent, Qt::SolidPattern));
  d->background = new view::Rectangle();
  // The background takes no mouse buttons, so a press on it goes on to whatever lies beneath.
  d->background->setAcceptedMouseButtons(Qt::NoButton);
  d->text = new view::Text();
  for (QObject* graphics : {static_cast<QObject*>(d->frame), static_cast<QObject*>(d->background),
                            static_cast<QObject*>(d->text)})
    d->owned.add(graphics);
  tag(d->text);
  tag(d->frame);
  tag(d->background);
  connect(d->text, &view::Text::editStart, this, &DrawingText::onEditStart);
  connect(d->text, &view::Text::editEnd, this, &DrawingText::onEditEnd);
  connect(d->frame, &view::Shape::moveStart, this, &DrawingText::onMoveStart);
  connect(d->frame, &view::Shape::moveEnd, this, &DrawingText::onMoveEnd);
  for (int corner = 0; corner < 4; ++corner) {
    view::CornerGrabber* handle = itemsupport::newHandle(corner);
    connect(handle, &view::CornerGrabber::resizeStart, this, &DrawingText::onResizeStart);
    connect(handle, &view::CornerGrabber::resizeEnd, this, &DrawingText::onResizeEnd);
    d->handles.push_back(handle);
    d->owned.add(handle);
  }
  onZChanged();
  onPosChanged();
  onWidthChanged();
  onFontChanged();
  onColorChanged();
  onIsRichTextChanged();
  onBorderColorChanged();
  onFillColorChanged();
  updateVisual();
  // Until handleEditableChange(true) is called, neither text nor frame reacts to mouse buttons or
  // can be dragged.
  for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(d->frame), static_cast<QGraphicsItem*>(d->text)}) {
    item->unsetCursor();
    item->setAcceptedMouseButtons(Qt::NoButton);
  }
  d->frame->setFlag(QGraphicsItem::ItemIsMovable, false);
  d->frame->setFlag(QGraphicsItem::ItemIsSelectable, false);
  if (model::PrimitiveText* text = textOf(this)) {
    connect(text, &model::PrimitiveInterface::zChanged, this, &DrawingText::onZChanged);
    connect(text, &model::PrimitiveText::posChanged, this, &DrawingText::onPosChanged);
    connect(text, &model::PrimitiveText::widthChanged, this, &DrawingText::onWidthChanged);
    connect(text, &model::PrimitiveText::fontChanged, this, &DrawingText::onFontChanged);
    connect(text, &model::PrimitiveText::colorChanged, this, &DrawingText::onColorChanged);
    connect(text, &model::PrimitiveText::htmlChanged, this, &DrawingText::onHtmlChanged);
    connect(text, &model::PrimitiveText::borderColorChanged, this, &DrawingText::onBorderColorChanged);
    connect(text, &model::PrimitiveText::borderSizeChanged, this, &DrawingText::onBorderSizeChanged);
    connect(text, &model::PrimitiveText::fillColorChanged, this, &DrawingText::onFillColorChanged);
    connect(text, &model::PrimitiveText::isRichTextChanged, this, &DrawingText::onIsRichTextChanged);
  }
}

DrawingText::~DrawingText() = default;

QGraphicsItem* DrawingText::graphicsItem() const { return d->text; }

void DrawingText::setParentItem(QGraphicsItem* parent) {
  d->owned.setParentItem(parent);
  updateFrame(true);
}

void DrawingText::handleEditableChange(bool editable) {
  itemsupport::setTargetEditable(d->frame, editable);
  const model::PrimitiveText* text = textOf(this);
  if (editable && text && !text->isRichText())
    d->text->setCursor(Qt::IBeamCursor);
  else
    d->text->unsetCursor();
  d->text->setAcceptedMouseButtons(editable ? Qt::LeftButton | Qt::RightButton : Qt::NoButton);
}

// Activation opens plain text for editing unless its frame is selected, in which case the text is
// active as an object to move or resize. Rich text is never opened here, and deactivation ends
// editing. The visuals are refreshed last because they depend on the editing state.
void DrawingText::handleActiveChange(bool active) {
  const model::PrimitiveText* text = textOf(this);
  if (!text) return;
  d->active = active;
  if (!active)
    d->text->setEditing(false);
  else if (!text->isRichText())
    d->text->setEditing(!d->frame->isSelected());
  updateFrame(true);
  updateVisual();
}

void DrawingText::setIsMultiSelection(bool multiSelection) {
  if (d->active && multiSelection) d->frame->setSelected(true);
}

void DrawingText::onZChanged() {
  const model::PrimitiveText* text = textOf(this);
  if (!text) return;
  // The offsets keep the three items in order within one z step: for z 3 the text is at 3, the
  // frame at 2.5 and the background at 2.25.
  d->text->setZValue(text->z());
  d->frame->setZValue(text->z() - 0.5);
  d->background->setZValue(text->z() - 0.75);
}

void DrawingText::onPosChanged() {
  if (const model::PrimitiveText* text = textOf(this)) d->text->setPos(text->pos());
  updateFrame(true);
}

void DrawingText::onWidthChanged() {
  if (const model::PrimitiveText* text = textOf(this)) d->text->setTextWidth(text->width());
  updateFrame(true);
}

void DrawingText::onFontChanged() {
  if (const model::PrimitiveText* text = textOf(this)) d->text->setFont(text->font());
  updateFrame(true);
}

void DrawingText::onColorChanged() {
  if (const model::PrimitiveText* text = textOf(this)) d->text->setDefaultTextColor(text->color());
}

// The primitive's html property holds markup or plain characters depending on isRichText, so the
// flag has to be checked on each load; with setHtml, plain text containing a less-than sign could
// be read as markup.
void DrawingText::loadContent() {
  const model::PrimitiveText* text = textOf(this);
  if (!text) return;
  if (text->isRichText())
    d->text->setHtml(text->html());
  else
    d->text->setPlainText(text->html());
}

void DrawingText::onHtmlChanged() {
  loadContent();
  updateFrame(true);
}

void DrawingText::onIsRichTextChanged() {
  if (const model::PrimitiveText* text = textOf(this)) d->text->setRichText(text->isRichText());
  loadContent();
  updateFrame(true);
}

void DrawingText::onBorderColorChanged() {
  if (const model::PrimitiveText* text = textOf(this))
    d->background->setBorder(itemsupport::borderPen(text->borderColor(), text->borderSize()));
  updateFrame(true);
}

void DrawingText::onBorderSizeChanged() { onBorderColorChanged(); }

void DrawingText::onFillColorChanged() {
  if (const model::PrimitiveText* text = textOf(this))
    d->background->setFill(QBrush(text->fillColor(), Qt::SolidPattern));
  updateFrame(true);
}

// With fromText true the frame is computed from the text's bounds plus kMargin on each side; with
// false the frame's own rectangle is kept and only background and handles follow. Passing true in
// mid-drag would snap the frame back to the text.
void DrawingText::updateFrame(bool fromText) {
  QRectF frame = d->text->mapRectToParent(d->text->boundingRect()).adjusted(-kMargin, -kMargin, kMargin, kMargin);
  if (fromText)
    d->frame->setRect(frame);
  else
    frame = unnormalised(*d->frame);
  d->background->setRect(frame);
  itemsupport::placeCorners(d->handles, frame, d->active);
}

void DrawingText::updateVisual() {
  QBrush fill(Qt::transparent, Qt::SolidPattern);
  QPen pen = d->frame->border();
  // The order of the tests sets the priority: a running drag or resize wins over editing, and
  // editing over being merely active. Only the drag look has a visible fill, a half-transparent
  // white.
  if (d->moved || d->resized) {
    pen = QPen(QBrush(Qt::black), 2, Qt::SolidLine);
    fill = QBrush(QColor(255, 255, 255, 128), Qt::SolidPattern);
  } else if (inEditorMode(*d->text)) {
    pen = QPen(QBrush(QColor(0, 0, 0, 187)), 1, Qt::DashLine);
  } else if (d->active) {
    pen = QPen(QBrush(Qt::black), 2, Qt::SolidLine);
  } else {
    pen = QPen(QBrush(Qt::transparent), 0);
  }
  d->frame->setFill(fill);
  d->frame->setBorder(pen);
}

void DrawingText::onMoveStart() {
  d->moved = false;
  connect(d->frame, &view::Shape::moved, this, &DrawingText::onMoved, Qt::UniqueConnection);
  updateVisual();
  emit graphicsMoveStart();
}

void DrawingText::onMoved() {
  d->moved = true;
  emit graphicsMoved();
}

void DrawingText::onMoveEnd() {
  disconnect(d->frame, &view::Shape::moved, this, &DrawingText::onMoved);
  if (!d->moved) return;
  d->moved = false;
  emit graphicsMoveEnd();
}

void DrawingText::onGraphicsMoved() {
  d->moved = true;
  updateFrame(false);
  updateVisual();
}

void DrawingText::onGraphicsMoveEnd() {
  d->moved = false;
  const QSizeF size = d->frame->size();
  // Inverse of the margin step in updateFrame: if kMargin were 5, a frame centred at (100, 50)
  // with size 60 by 40 would have its corner at (70, 30) and commit the position (75, 35).
  commit("pos", d->frame->center() + QPointF(kMargin, kMargin) - QPointF(size.width() / 2, size.height() / 2));
  updateVisual();
}

void DrawingText::onResizeStart() {
  d->resized = false;
  itemsupport::followResizes(d->handles, this, &DrawingText::onResized, true);
  updateVisual();
}

void DrawingText::onResized() {
  d->resized = true;
  if (auto* handle = qobject_cast<view::CornerGrabber*>(sender())) {
    const QPointF g = handle->pos();
    // Each step starts from the text's bounds, which this slot leaves alone, so the sides away
    // from the dragged corner stay put. The result may have negative width or height and is not
    // normalised, unlike in DrawingShape.
    QRectF frame =
        d->text->mapRectToParent(d->text->boundingRect()).adjusted(-kMargin, -kMargin, kMargin, kMargin);
    switch (handle->corner()) {
    case 0: frame.setTopLeft(g); break;
    case 1: frame.setRight(g.x()); frame.setTop(g.y()); break;
    case 2: frame.setLeft(g.x()); frame.setBottom(g.y()); break;
    default: frame.setRight(g.x()); frame.setBottom(g.y()); break;
    }
    d->frame->setRect(frame);
    updateFrame(false);
  }
  updateVisual();
}

void DrawingText::onResizeEnd() {
  itemsupport::followResizes(d->handles, this, &DrawingText::onResized, false);
  if (d->resized) {
    d->resized = false;
    // The frame is copied before the first commit, because a position change that comes back
    // through onPosChanged refits the frame to the text, and the dragged width would be lost.
    // Height is not committed; it follows from the text laid out at the new width.
    const QRectF frame = unnormalised(*d->frame);
    commit("pos", frame.topLeft() + QPointF(kMargin, kMargin));
    commit("width", static_cast<float>(frame.width() - 2 * kMargin));
  }
  updateVisual();
}

void DrawingText::onEditStart() {
  d->edited = false;
  connect(d->text, &view::Text::edited, this, &DrawingText::onEdited, Qt::UniqueConnection);
  updateVisual();
}

void DrawingText::onEdited() {
  d->edited = true;
  updateFrame(true);
  updateVisual();
}

void DrawingText::onEditEnd() {
  disconnect(d->text, &view::Text::edited, this, &DrawingText::onEdited);
  if (d->edited) {
    d->edited = false;
    // Plain text goes into the html property, matching how loadContent reads it for primitives
    // that are not rich. The flag keeps an edit session without typing from committing.
    commit("html", d->text->toPlainText());
  }
  updateVisual();
}

} // namespace kv::drawing::controller
