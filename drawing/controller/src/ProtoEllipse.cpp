#include "ProtoEllipse.h"

#include <Drawing/PrimitiveEllipse.h>

#include <QPainter>

namespace kv::drawing::controller {

void ProtoEllipse::paint(const QList<QPointF>& points, QPainter* painter) const {
  if (points.size() == 2) painter->drawEllipse(spanned(points));
}

QVariant ProtoEllipse::definition(const QList<QPointF>& points) const {
  if (points.size() < 2 || samePoint(points[0], points[1])) return {};
  model::PrimitiveEllipse primitive;
  primitive.setRect(QRectF(points[0].x(), points[0].y(), points[1].x() - points[0].x(),
                           points[1].y() - points[0].y()));
  QVariantMap map;
  primitive.toQVariantMap(map);
  return map;
}

} // namespace kv::drawing::controller
