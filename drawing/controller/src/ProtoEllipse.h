#pragma once

#include "ProtoRectangle.h"

namespace kv::drawing::controller {

/// An ellipse inscribed in the dragged rectangle.
class ProtoEllipse : public ProtoRectangle {
public:
  void paint(const QList<QPointF>& points, QPainter* painter) const override;
  QVariant definition(const QList<QPointF>& points) const override;
};

} // namespace kv::drawing::controller
