/*
 * Draws and defines an ellipse from two drag points, using spanned and shapeDefinition; with any
 * other number of points nothing is painted.
 */
#include "ProtoEllipse.h"

#include <Drawing/PrimitiveEllipse.h>

#include <QPainter>

namespace kv::drawing::controller {

void ProtoEllipse::paint(const QList<QPointF>& points, QPainter* painter) const {
  if (points.size() == 2) painter->drawEllipse(spanned(points));
}

QVariant ProtoEllipse::definition(const QList<QPointF>& points) const {
  model::PrimitiveEllipse primitive;
  return shapeDefinition(primitive, points);
}

} // namespace kv::drawing::controller
