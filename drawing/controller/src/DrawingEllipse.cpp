/*
 * Gives DrawingShape a new view::Ellipse as its graphics and adds no other behaviour of its own.
 */
#include <Drawing/DrawingEllipse.h>

#include <Drawing/Ellipse.h>

namespace kv::drawing::controller {

DrawingEllipse::DrawingEllipse(model::PrimitiveInterface* primitive, DrawingController* controller)
    : DrawingShape(primitive, controller, new view::Ellipse()) {}

DrawingEllipse::~DrawingEllipse() = default;

} // namespace kv::drawing::controller
