#pragma once

#include <Drawing/RubberSurface.h>

namespace kv::drawing::model {
class PrimitiveShape;
}

namespace kv::drawing::controller {

/// A rectangle spanned by a two-point drag; the base of the ellipse and the
/// text, which share its completion rule and its spanned rectangle.
class ProtoRectangle : public RubberSurface::Prototype {
public:
  bool isComplete(const QList<QPointF>& points) const override;
  void paint(const QList<QPointF>& points, QPainter* painter) const override;
  QVariant definition(const QList<QPointF>& points) const override;

protected:
  /// The drag's rectangle as drawn (normalised), for the previews.
  static QRectF spanned(const QList<QPointF>& points);
  /// The stored form of `shape` spanning the drag, or an invalid variant
  /// when its two points coincide.
  static QVariant shapeDefinition(model::PrimitiveShape& shape, const QList<QPointF>& points);
};

/// Qt's fuzzy test for zero on both coordinate differences.
bool samePoint(const QPointF& a, const QPointF& b);

} // namespace kv::drawing::controller
