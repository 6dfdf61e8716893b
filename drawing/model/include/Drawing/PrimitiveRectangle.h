#pragma once

#include <Drawing/PrimitiveShape.h>

namespace kv::drawing::model {

/// A rectangle: a shape drawn as its rectangle. No state of its own.
class DRAWING_EXPORT PrimitiveRectangle : public PrimitiveShape {
public:
  static const QString sType;

  explicit PrimitiveRectangle(QObject* parent = nullptr);
  ~PrimitiveRectangle() override;

  QString type() const override;
};

} // namespace kv::drawing::model
