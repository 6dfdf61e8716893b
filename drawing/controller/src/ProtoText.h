#pragma once

#include "ProtoRectangle.h"

namespace kv::drawing::controller {

/// A text frame: placed at the first point, as wide as the drag.
class ProtoText : public ProtoRectangle {
public:
  QVariant definition(const QList<QPointF>& points) const override;
};

} // namespace kv::drawing::controller
