/*
 * Carries what sketch shapes have in common and leaves the outline to paintShape(). The centre is
 * the graphics item's own position and only the size is stored, so rect() stays centred on the
 * origin. Every reported position change, by mouse or by setter, passes through itemChange() to
 * centerChanged(), which feeds rectChanged() and, during a drag, moved().
 */
#include <Drawing/Shape.h>

#include "DragSignals.h"

#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace kv::drawing::view {

struct Shape::Private {
  // Starts invalid, so that even a first setSize() of 0 by 0 counts as a change.
  QSizeF size{-1, -1};
  QPen border{Qt::NoPen};
  QBrush fill{QColor(Qt::transparent), Qt::SolidPattern};
  bool active = false;
};

Shape::Shape() : QObject(nullptr), QGraphicsItem(nullptr), d(std::make_unique<Private>()) {
  // Needed for itemChange() to hear of position changes; centerChanged() depends on it.
  setFlag(ItemSendsGeometryChanges);
  connect(this, &Shape::centerChanged, this, &Shape::rectChanged);
  connect(this, &Shape::sizeChanged, this, &Shape::rectChanged);
}

Shape::~Shape() = default;

QPointF Shape::center() const { return pos(); }
QSizeF Shape::size() const { return d->size; }
QPen Shape::border() const { return d->border; }
QBrush Shape::fill() const { return d->fill; }
bool Shape::isActive() const { return d->active; }

QRectF Shape::rect() const {
  return QRectF(-d->size.width() / 2, -d->size.height() / 2, d->size.width(), d->size.height());
}

QRectF Shape::boundingRect() const { return rect(); }

void Shape::setCenter(const QPointF& center) { setPos(center); }

void Shape::setSize(const QSizeF& size) {
  // The comparison is relative: from a width of 0, any other width is a change.
  if (qFuzzyCompare(size.width(), d->size.width()) && qFuzzyCompare(size.height(), d->size.height())) return;
  prepareGeometryChange();
  d->size = size;
  emit sizeChanged();
}

void Shape::setRect(const QRectF& rect) {
  // When both centre and size change, rectChanged() is emitted twice, the first time with the old
  // size still in place.
  setPos(rect.center());
  setSize(rect.size());
}

void Shape::setBorder(const QPen& pen) {
  if (pen == d->border) return;
  // Qt would draw a pen of width 0 as a line one pixel wide, so it is replaced by no pen.
  if (pen.widthF() == 0.0) {
    d->border = QPen(Qt::NoPen);
  } else {
    d->border = pen;
    d->border.setCosmetic(false);
    d->border.setJoinStyle(Qt::MiterJoin);
    d->border.setCapStyle(Qt::FlatCap);
  }
  emit borderChanged();
  update();
}

void Shape::setFill(const QBrush& brush) {
  if (brush == d->fill) return;
  d->fill = brush;
  emit fillChanged();
  update();
}

void Shape::setActive(bool active) {
  if (active == d->active) return;
  d->active = active;
  emit activeChanged();
  update();
}

void Shape::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  painter->setPen(d->border);
  painter->setBrush(d->fill);
  painter->setRenderHint(QPainter::Antialiasing, true);
  QStyleOptionGraphicsItem copy(*option);
  paintShape(painter, &copy, widget);
  if (d->active) {
    QPen dotted(Qt::DotLine);
    // Cosmetic, so the frame of an active shape keeps its line width at every zoom.
    dotted.setCosmetic(true);
    painter->setPen(dotted);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect());
  }
}

void Shape::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // The base class may select the shape on this press, and drag::begin() starts only for a
  // selected one.
  QGraphicsItem::mousePressEvent(event);
  drag::begin(this, event);
}

void Shape::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  drag::end(this, event);
  QGraphicsItem::mouseReleaseEvent(event);
}

// The wheel zooms the view below: the shape lets it through.
void Shape::wheelEvent(QGraphicsSceneWheelEvent* event) {
  event->ignore();
  QGraphicsItem::wheelEvent(event);
}

QVariant Shape::itemChange(GraphicsItemChange change, const QVariant& value) {
  // The item has already moved here, so listeners read the new center().
  if (change == ItemPositionHasChanged) emit centerChanged();
  return QGraphicsItem::itemChange(change, value);
}

} // namespace kv::drawing::view
