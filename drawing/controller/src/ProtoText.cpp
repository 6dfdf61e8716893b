#include "ProtoText.h"

#include <Drawing/PrimitiveText.h>

#include <cmath>

namespace kv::drawing::controller {

namespace {
// The width of a text placed by a click that did not drag.
constexpr float kClickWidth = 256.0f;
} // namespace

QVariant ProtoText::definition(const QList<QPointF>& points) const {
  if (points.size() < 2) return {};
  model::PrimitiveText primitive;
  primitive.setPos(points[0]);
  primitive.setWidth(samePoint(points[0], points[1])
                         ? kClickWidth
                         : static_cast<float>(std::abs(points[1].x() - points[0].x())));
  QVariantMap map;
  primitive.toQVariantMap(map);
  return map;
}

} // namespace kv::drawing::controller
