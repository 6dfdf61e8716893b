#pragma once

#include <Drawing/Shape.h>

namespace kv::drawing::view {

/// A shape drawn as its rectangle. Ownership and threads as for `Shape`.
class DRAWING_EXPORT Rectangle : public Shape {
public:
  Rectangle();
  ~Rectangle() override;

protected:
  void paintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

} // namespace kv::drawing::view
