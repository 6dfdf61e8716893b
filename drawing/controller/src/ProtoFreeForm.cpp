#include "ProtoFreeForm.h"

#include <Drawing/PrimitiveFreeForm.h>

#include <QPainter>
#include <QPolygonF>

namespace kv::drawing::controller {

namespace {
// How near (Manhattan length, sketch units) the last point must come to
// the first to close the polygon.
constexpr qreal kCloseDistance = 20.0;
} // namespace

bool ProtoFreeForm::isComplete(const QList<QPointF>& points) const {
  if (points.size() < 3) return false;
  return (points.last() - points.first()).manhattanLength() < kCloseDistance;
}

void ProtoFreeForm::paint(const QList<QPointF>& points, QPainter* painter) const {
  painter->setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  const QPolygonF polyline(points.toVector());
  painter->drawPolyline(polyline);
}

QVariant ProtoFreeForm::definition(const QList<QPointF>& points) const {
  if (points.size() < 2) return {};
  // The closing point lies next to the first and is dropped: the polygon
  // closes on its first point.
  QVariantList flat;
  flat.reserve(2 * (points.size() - 1));
  for (int i = 0; i + 1 < points.size(); ++i) {
    flat.append(points[i].x());
    flat.append(points[i].y());
  }
  model::PrimitiveFreeForm primitive;
  primitive.setPolygon(flat);
  QVariantMap map;
  primitive.toQVariantMap(map);
  return map;
}

} // namespace kv::drawing::controller
