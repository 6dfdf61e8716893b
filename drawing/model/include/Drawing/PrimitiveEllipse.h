#pragma once

#include <Drawing/PrimitiveShape.h>

namespace kv::drawing::model {

/// An ellipse: a shape drawn as the ellipse inscribed in its rectangle. No
/// state of its own.
class DRAWING_EXPORT PrimitiveEllipse : public PrimitiveShape {
public:
  static const QString sType;

  explicit PrimitiveEllipse(QObject* parent = nullptr);
  ~PrimitiveEllipse() override;

  QString type() const override;
};

} // namespace kv::drawing::model
