#pragma once

#include <Drawing/RubberSurface.h>

namespace kv::drawing::controller {

/// A line from the drag's start to its end, so the drag direction decides
/// which end carries which arrow head.
class ProtoLine : public RubberSurface::Prototype {
public:
  bool isComplete(const QList<QPointF>& points) const override;
  void paint(const QList<QPointF>& points, QPainter* painter) const override;
  QVariant definition(const QList<QPointF>& points) const override;
};

} // namespace kv::drawing::controller
