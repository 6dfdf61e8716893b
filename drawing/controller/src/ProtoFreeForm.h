#pragma once

#include <Drawing/RubberSurface.h>

namespace kv::drawing::controller {

/// A polygon of one point per press, complete when the last point comes
/// back next to the first.
class ProtoFreeForm : public RubberSurface::Prototype {
public:
  bool isComplete(const QList<QPointF>& points) const override;
  void paint(const QList<QPointF>& points, QPainter* painter) const override;
  QVariant definition(const QList<QPointF>& points) const override;
};

} // namespace kv::drawing::controller
