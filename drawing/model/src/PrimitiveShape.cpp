/*
 * Carries the rectangle, outline and fill shared by the primitives derived from it, and converts
 * them to and from a map. The setters go through form::store, which signals only when the value
 * differs. A subclass supplies type(), which toQVariantMap writes into the map.
 */
#include <Drawing/PrimitiveShape.h>

#include "PrimitiveForm.h"

namespace kv::drawing::model {

struct PrimitiveShape::Private {
  QRectF rect{0, 0, 0, 0};
  QColor borderColor;
  int borderSize = 1;
  QColor fillColor;
};

PrimitiveShape::PrimitiveShape(QObject* parent) : PrimitiveInterface(parent), d(std::make_unique<Private>()) {}

PrimitiveShape::~PrimitiveShape() = default;

QRectF PrimitiveShape::rect() const { return d->rect; }
QColor PrimitiveShape::borderColor() const { return d->borderColor; }
int PrimitiveShape::borderSize() const { return d->borderSize; }
QColor PrimitiveShape::fillColor() const { return d->fillColor; }

void PrimitiveShape::setRect(const QRectF& rect) { form::store(this, d->rect, rect, &PrimitiveShape::rectChanged); }
void PrimitiveShape::setBorderColor(const QColor& color) {
  form::store(this, d->borderColor, color, &PrimitiveShape::borderColorChanged);
}
void PrimitiveShape::setBorderSize(int size) {
  form::store(this, d->borderSize, size, &PrimitiveShape::borderSizeChanged);
}
void PrimitiveShape::setFillColor(const QColor& color) {
  form::store(this, d->fillColor, color, &PrimitiveShape::fillColorChanged);
}

bool PrimitiveShape::getParameters(QVariantMap& parameters) const {
  form::writeOutline(parameters, d->borderColor, d->borderSize, d->fillColor);
  return true;
}

bool PrimitiveShape::setParameters(const QVariantMap& parameters) {
  // Absent keys reset rather than keep: the colours become invalid and the border size 0, not the
  // 1 of a new shape.
  setFillColor(form::color(parameters, QStringLiteral("fillColor")));
  setBorderSize(form::integer(parameters, QStringLiteral("borderSize"), 0));
  setBorderColor(form::color(parameters, QStringLiteral("borderColor")));
  return true;
}

bool PrimitiveShape::toQVariantMap(QVariantMap& map) const {
  // Asked of the object, so each subclass stores its own name; the model looks up the creator by
  // it when loading.
  map[QStringLiteral("type")] = type();
  // Position and size, not two corners: a rectangle from 10, 20 to 40, 60 is stored as 10, 20, 30,
  // 40.
  map[QStringLiteral("rect")] = form::list({d->rect.x(), d->rect.y(), d->rect.width(), d->rect.height()});
  form::writeParameters(*this, map);
  return true;
}

bool PrimitiveShape::fromQVariantMap(const QVariantMap& map) {
  const auto rect = form::numbers<4>(map.value(QStringLiteral("rect")));
  // Tested before anything is set, so a refused map leaves the shape unchanged.
  if (!rect) return false;
  setRect(QRectF((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]));
  return setParameters(form::parameters(map));
}

} // namespace kv::drawing::model
