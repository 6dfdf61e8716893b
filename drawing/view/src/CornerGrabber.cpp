/*
 * Turns mouse drags on a small square into resize signals and leaves the resizing to whoever
 * listens. The base class selects and moves the item; the overrides here only report it. All three
 * drag signals require the handle to be selected.
 */
#include <Drawing/CornerGrabber.h>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace kv::drawing::view {

namespace {
// The handle's square in pixels: the top-left corner lies 5 pixels up and
// left of the handle's point.
constexpr int kOffset = -5;
// On each axis the square runs from -5 to 3.
constexpr int kSide = 8;
} // namespace

CornerGrabber::CornerGrabber(QGraphicsItem* parent, int corner)
    : QObject(nullptr), QGraphicsItem(parent), mCorner(corner) {
  // Without ItemSendsGeometryChanges, itemChange() would get no position changes and resized()
  // would never be emitted.
  setFlags(ItemIgnoresTransformations | ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
  setAcceptHoverEvents(true);
}

CornerGrabber::~CornerGrabber() = default;

int CornerGrabber::corner() const { return mCorner; }

void CornerGrabber::setCorner(int corner) {
  if (corner == mCorner) return;
  mCorner = corner;
  emit cornerChanged();
}

QRectF CornerGrabber::boundingRect() const { return QRectF(kOffset, kOffset, kSide, kSide); }

void CornerGrabber::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setPen(QPen(Qt::black));
  painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
  painter->drawRect(QRect(kOffset, kOffset, kSide, kSide));
}

void CornerGrabber::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // The base class goes first: a plain press selects the handle there, and the test below needs
  // that.
  QGraphicsItem::mousePressEvent(event);
  if (isSelected() && event->button() == Qt::LeftButton) emit resizeStart();
}

void CornerGrabber::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  // Tested before the base class runs, since its release handling can change the selection.
  if (isSelected() && event->button() == Qt::LeftButton) emit resizeEnd();
  QGraphicsItem::mouseReleaseEvent(event);
}

QVariant CornerGrabber::itemChange(GraphicsItemChange change, const QVariant& value) {
  if (change == ItemPositionHasChanged && isSelected()) emit resized();
  return QGraphicsItem::itemChange(change, value);
}

} // namespace kv::drawing::view
