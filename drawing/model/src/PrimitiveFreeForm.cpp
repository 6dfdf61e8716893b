/*
 * Holds a list of points with a position, outline and fill, and converts them to and from a map.
 * The setters go through form::store, so a change emits its own signal and then modified(), while
 * an equal value emits nothing. Loading sets the geometry first and the style last, through
 * setParameters, which reads the keys that getParameters writes.
 */
#include <Drawing/PrimitiveFreeForm.h>

#include "PrimitiveForm.h"

namespace kv::drawing::model {

const QString PrimitiveFreeForm::sType = QStringLiteral("FreeForm");

struct PrimitiveFreeForm::Private {
  // Flat x, y pairs. setPolygon stores a list of any length; the even count is checked in
  // fromQVariantMap alone.
  QVariantList polygon;
  QPointF pos{0, 0};
  QColor borderColor;
  int borderSize = 1;
  QColor fillColor;
};

PrimitiveFreeForm::PrimitiveFreeForm(QObject* parent)
    : PrimitiveInterface(parent), d(std::make_unique<Private>()) {}

PrimitiveFreeForm::~PrimitiveFreeForm() = default;

QString PrimitiveFreeForm::type() const { return sType; }
QVariantList PrimitiveFreeForm::polygon() const { return d->polygon; }
QPointF PrimitiveFreeForm::pos() const { return d->pos; }
QColor PrimitiveFreeForm::borderColor() const { return d->borderColor; }
int PrimitiveFreeForm::borderSize() const { return d->borderSize; }
QColor PrimitiveFreeForm::fillColor() const { return d->fillColor; }

QPolygonF PrimitiveFreeForm::getPolygon() const {
  QPolygonF points;
  // Integer division leaves out an unpaired last number: a list of 5 gives 2 points.
  const int count = d->polygon.size() / 2;
  points.reserve(count);
  for (int i = 0; i < count; ++i) points.append(QPointF(d->polygon[2 * i].toDouble(), d->polygon[2 * i + 1].toDouble()));
  return points;
}

void PrimitiveFreeForm::setPolygon(const QVariantList& polygon) {
  form::store(this, d->polygon, polygon, &PrimitiveFreeForm::polygonChanged);
}
void PrimitiveFreeForm::setPos(const QPointF& pos) { form::store(this, d->pos, pos, &PrimitiveFreeForm::posChanged); }
void PrimitiveFreeForm::setBorderColor(const QColor& color) {
  form::store(this, d->borderColor, color, &PrimitiveFreeForm::borderColorChanged);
}
void PrimitiveFreeForm::setBorderSize(int size) {
  form::store(this, d->borderSize, size, &PrimitiveFreeForm::borderSizeChanged);
}
void PrimitiveFreeForm::setFillColor(const QColor& color) {
  form::store(this, d->fillColor, color, &PrimitiveFreeForm::fillColorChanged);
}

bool PrimitiveFreeForm::getParameters(QVariantMap& parameters) const {
  form::writeOutline(parameters, d->borderColor, d->borderSize, d->fillColor);
  return true;
}

bool PrimitiveFreeForm::setParameters(const QVariantMap& parameters) {
  // An absent size becomes 0, not the 1 of a new object, and absent colours become invalid ones.
  setBorderSize(form::integer(parameters, QStringLiteral("borderSize"), 0));
  setBorderColor(form::color(parameters, QStringLiteral("borderColor")));
  setFillColor(form::color(parameters, QStringLiteral("fillColor")));
  return true;
}

bool PrimitiveFreeForm::toQVariantMap(QVariantMap& map) const {
  map[QStringLiteral("type")] = sType;
  map[QStringLiteral("polygon")] = d->polygon;
  map[QStringLiteral("pos")] = form::list({d->pos.x(), d->pos.y()});
  form::writeParameters(*this, map);
  return true;
}

bool PrimitiveFreeForm::fromQVariantMap(const QVariantMap& map) {
  const auto pos = form::numbers<2>(map.value(QStringLiteral("pos")));
  if (pos) setPos(QPointF((*pos)[0], (*pos)[1]));
  const QVariantList polygon = map.value(QStringLiteral("polygon")).toList();
  const bool evenPolygon = polygon.size() % 2 == 0;
  // A missing polygon reads as an empty list, which counts as even and is accepted.
  if (evenPolygon) setPolygon(polygon);
  // Tested only here, so a map with one bad part has already set the good one when false is
  // returned; the style is then left as it was.
  if (!pos || !evenPolygon) return false;
  return setParameters(form::parameters(map));
}

} // namespace kv::drawing::model
