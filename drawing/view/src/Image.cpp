/*
 * Adds drag signals to a pixmap item: itemChange() turns position changes into centerChanged(),
 * which drag::begin() relays to moved() until drag::end() cuts the relay.
 */
#include <Drawing/Image.h>

#include "DragSignals.h"

namespace kv::drawing::view {

Image::Image() : QObject(nullptr), QGraphicsPixmapItem(nullptr) {
  setFlag(ItemSendsGeometryChanges);
  setTransformationMode(Qt::SmoothTransformation);
}

Image::~Image() = default;

void Image::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  QGraphicsPixmapItem::mousePressEvent(event);
  // Comes after the base class, whose press handling may have just selected the picture.
  drag::begin(this, event);
}

void Image::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  drag::end(this, event);
  QGraphicsPixmapItem::mouseReleaseEvent(event);
}

QVariant Image::itemChange(GraphicsItemChange change, const QVariant& value) {
  if (change == ItemPositionHasChanged) emit centerChanged();
  return QGraphicsPixmapItem::itemChange(change, value);
}

} // namespace kv::drawing::view
