#include <Drawing/Image.h>

#include <QGraphicsSceneMouseEvent>

namespace kv::drawing::view {

Image::Image() : QObject(nullptr), QGraphicsPixmapItem(nullptr) {
  setFlag(ItemSendsGeometryChanges);
  setTransformationMode(Qt::SmoothTransformation);
}

Image::~Image() = default;

void Image::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  QGraphicsPixmapItem::mousePressEvent(event);
  if (isSelected() && event->button() == Qt::LeftButton) {
    emit moveStart();
    connect(this, &Image::centerChanged, this, &Image::moved, Qt::UniqueConnection);
  }
}

void Image::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (isSelected() && event->button() == Qt::LeftButton) {
    disconnect(this, &Image::centerChanged, this, &Image::moved);
    emit moveEnd();
  }
  QGraphicsPixmapItem::mouseReleaseEvent(event);
}

QVariant Image::itemChange(GraphicsItemChange change, const QVariant& value) {
  if (change == ItemPositionHasChanged) emit centerChanged();
  return QGraphicsPixmapItem::itemChange(change, value);
}

} // namespace kv::drawing::view
