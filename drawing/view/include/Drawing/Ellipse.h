#pragma once

#include <Drawing/Shape.h>

namespace kv::drawing::view {

/// A shape drawn as the ellipse inscribed in its rectangle. Ownership and
/// threads as for `Shape`.
class DRAWING_EXPORT Ellipse : public Shape {
public:
  Ellipse();
  ~Ellipse() override;

protected:
  void paintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

} // namespace kv::drawing::view
