/*
 * Pairs a primitive with a new Rectangle view and leaves that view's handling and deletion to
 * DrawingShape.
 */
#include <Drawing/DrawingRectangle.h>

#include <Drawing/Rectangle.h>

namespace kv::drawing::controller {

DrawingRectangle::DrawingRectangle(model::PrimitiveInterface* primitive, DrawingController* controller)
    : DrawingShape(primitive, controller, new view::Rectangle()) {}

DrawingRectangle::~DrawingRectangle() = default;

} // namespace kv::drawing::controller
