/*
 * Draws the ellipse touching the sides of rect(), with the pen and brush that Shape::paint() has
 * set.
 */
#include <Drawing/Ellipse.h>

#include <QPainter>

namespace kv::drawing::view {

Ellipse::Ellipse() = default;
Ellipse::~Ellipse() = default;

void Ellipse::paintShape(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->drawEllipse(rect());
}

} // namespace kv::drawing::view
