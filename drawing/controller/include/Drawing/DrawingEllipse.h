#pragma once

#include <Drawing/DrawingShape.h>

namespace kv::drawing::controller {

/// The controller item of a `PrimitiveEllipse`. GUI thread only.
class DRAWING_EXPORT DrawingEllipse : public DrawingShape {
  Q_OBJECT

public:
  DrawingEllipse(model::PrimitiveInterface* primitive, DrawingController* controller);
  ~DrawingEllipse() override;
};

} // namespace kv::drawing::controller
