/*
 * Turns a two-point drag into a rectangle, normalised for the preview but signed in the stored
 * form, and holds the coincidence test that the line and the text use as well.
 */
#include "ProtoRectangle.h"

#include <Drawing/PrimitiveRectangle.h>

#include <QPainter>

namespace kv::drawing::controller {

bool samePoint(const QPointF& a, const QPointF& b) {
  // The limit is absolute, 1e-12 per axis: 5 and 5 + 1e-13 coincide, 5 and 5 + 1e-9 do not.
  return qFuzzyIsNull(a.x() - b.x()) && qFuzzyIsNull(a.y() - b.y());
}

bool ProtoRectangle::isComplete(const QList<QPointF>& points) const { return points.size() == 2; }

QRectF ProtoRectangle::spanned(const QList<QPointF>& points) {
  // Reads both points unchecked, so callers test the size first. A drag from (10, 10) to (0, 0)
  // gives (0, 0, 10, 10).
  return QRectF(points[0], points[1]).normalized();
}

void ProtoRectangle::paint(const QList<QPointF>& points, QPainter* painter) const {
  if (points.size() == 2) painter->drawRect(spanned(points));
}

QVariant ProtoRectangle::shapeDefinition(model::PrimitiveShape& shape, const QList<QPointF>& points) {
  if (points.size() < 2 || samePoint(points[0], points[1])) return {};
  // Not normalised: a drag up or left keeps its negative extent, which the
  // primitive stores as given.
  shape.setRect(QRectF(points[0].x(), points[0].y(), points[1].x() - points[0].x(),
                       points[1].y() - points[0].y()));
  QVariantMap map;
  shape.toQVariantMap(map);
  return map;
}

QVariant ProtoRectangle::definition(const QList<QPointF>& points) const {
  model::PrimitiveRectangle primitive;
  return shapeDefinition(primitive, points);
}

} // namespace kv::drawing::controller
