/*
 * Draws rect() as it stands, with the pen and brush that Shape::paint() has set.
 */
#include <Drawing/Rectangle.h>

#include <QPainter>

namespace kv::drawing::view {

Rectangle::Rectangle() = default;
Rectangle::~Rectangle() = default;

void Rectangle::paintShape(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) { painter->drawRect(rect()); }

} // namespace kv::drawing::view
