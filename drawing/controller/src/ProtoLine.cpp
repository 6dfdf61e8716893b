/*
 * Previews and stores the line between a gesture's two points, in drag order. When the two ends
 * coincide the definition is an invalid variant, which RubberSurface does not emit.
 */
#include "ProtoLine.h"

#include "ProtoRectangle.h"

#include <Drawing/PrimitiveLine.h>

#include <QPainter>

namespace kv::drawing::controller {

bool ProtoLine::isComplete(const QList<QPointF>& points) const { return points.size() == 2; }

void ProtoLine::paint(const QList<QPointF>& points, QPainter* painter) const {
  if (points.size() == 2) painter->drawLine(points[0], points[1]);
}

QVariant ProtoLine::definition(const QList<QPointF>& points) const {
  // The size test runs first, so points[1] is not read from a shorter list.
  if (points.size() < 2 || samePoint(points[0], points[1])) return {};
  model::PrimitiveLine primitive;
  primitive.setLine(QLineF(points[0], points[1]));
  QVariantMap map;
  primitive.toQVariantMap(map);
  return map;
}

} // namespace kv::drawing::controller
