#pragma once

#include <Drawing/DrawingShape.h>

namespace kv::drawing::controller {

/// The controller item of a `PrimitiveRectangle`. GUI thread only.
class DRAWING_EXPORT DrawingRectangle : public DrawingShape {
  Q_OBJECT

public:
  DrawingRectangle(model::PrimitiveInterface* primitive, DrawingController* controller);
  ~DrawingRectangle() override;
};

} // namespace kv::drawing::controller
