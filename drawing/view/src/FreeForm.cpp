#include <Drawing/FreeForm.h>

#include <QPainter>

namespace kv::drawing::view {

struct FreeForm::Private {
  QPolygonF polygon;
};

FreeForm::FreeForm() : d(std::make_unique<Private>()) {}
FreeForm::~FreeForm() = default;

QPolygonF FreeForm::polygon() const { return d->polygon; }

QRectF FreeForm::rect() const { return d->polygon.boundingRect(); }

// The bounds follow the polygon: the scene is told before they change, so
// that it shows and hit-tests the new outline.
void FreeForm::setPolygon(const QPolygonF& polygon) {
  if (polygon == d->polygon) return;
  prepareGeometryChange();
  d->polygon = polygon;
  emit polygonChanged();
  update();
}

void FreeForm::paintShape(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->drawPolygon(d->polygon, Qt::OddEvenFill);
}

} // namespace kv::drawing::view
