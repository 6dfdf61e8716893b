/*
 * Holds a line with its colour, width and a head at each end, and converts them to and from a map.
 * Changes go through form::store, which signals only when the value differs. Loading sets the line
 * first and then the style through setParameters, where absent keys are treated differently: the
 * width becomes 0, the head types stay, and the head sizes follow the width.
 */
#include <Drawing/PrimitiveLine.h>

#include "PrimitiveForm.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kv::drawing::model {

namespace {
// Valid head types are 0 to 5. A further type must raise this, or the setters ignore it.
constexpr int kLastHeadType = 5;
// The starting size of both heads and the floor for a size derived from the width. It does not
// bind the setters, which take any size from 0 up.
constexpr int kMinimumHeadSize = 9;

bool isHeadType(int type) { return type >= 0 && type <= kLastHeadType; }
} // namespace

const QString PrimitiveLine::sType = QStringLiteral("Line");

struct PrimitiveLine::Private {
  QLineF line{0, 0, 0, 0};
  QColor borderColor;
  int borderSize = 1;
  int arrowHeadStart = 0;
  int arrowHeadStartSize = kMinimumHeadSize;
  // A new line differs at its two ends: type 1 here, type 0 at the start.
  int arrowHeadEnd = 1;
  int arrowHeadEndSize = kMinimumHeadSize;
};

PrimitiveLine::PrimitiveLine(QObject* parent) : PrimitiveInterface(parent), d(std::make_unique<Private>()) {}

PrimitiveLine::~PrimitiveLine() = default;

QString PrimitiveLine::type() const { return sType; }
QLineF PrimitiveLine::line() const { return d->line; }
QColor PrimitiveLine::borderColor() const { return d->borderColor; }
int PrimitiveLine::borderSize() const { return d->borderSize; }
int PrimitiveLine::arrowHeadStart() const { return d->arrowHeadStart; }
int PrimitiveLine::arrowHeadStartSize() const { return d->arrowHeadStartSize; }
int PrimitiveLine::arrowHeadEnd() const { return d->arrowHeadEnd; }
int PrimitiveLine::arrowHeadEndSize() const { return d->arrowHeadEndSize; }

void PrimitiveLine::setLine(const QLineF& line) { form::store(this, d->line, line, &PrimitiveLine::lineChanged); }
void PrimitiveLine::setBorderColor(const QColor& color) {
  form::store(this, d->borderColor, color, &PrimitiveLine::borderColorChanged);
}
void PrimitiveLine::setBorderSize(int size) {
  form::store(this, d->borderSize, size, &PrimitiveLine::borderSizeChanged);
}
void PrimitiveLine::setArrowHeadStart(int type) {
  // A refused type is dropped silently: the old value stays, no signal is emitted, and
  // setParameters still returns true.
  if (isHeadType(type)) form::store(this, d->arrowHeadStart, type, &PrimitiveLine::arrowHeadStartChanged);
}
void PrimitiveLine::setArrowHeadStartSize(int size) {
  if (size >= 0) form::store(this, d->arrowHeadStartSize, size, &PrimitiveLine::arrowHeadStartSizeChanged);
}
void PrimitiveLine::setArrowHeadEnd(int type) {
  if (isHeadType(type)) form::store(this, d->arrowHeadEnd, type, &PrimitiveLine::arrowHeadEndChanged);
}
void PrimitiveLine::setArrowHeadEndSize(int size) {
  if (size >= 0) form::store(this, d->arrowHeadEndSize, size, &PrimitiveLine::arrowHeadEndSizeChanged);
}

// Writes all six keys that setParameters reads, so a map taken from here and applied again meets
// no absent value.
bool PrimitiveLine::getParameters(QVariantMap& parameters) const {
  parameters[QStringLiteral("borderColor")] = form::colorText(d->borderColor);
  parameters[QStringLiteral("borderSize")] = d->borderSize;
  parameters[QStringLiteral("arrowHeadStart")] = d->arrowHeadStart;
  parameters[QStringLiteral("arrowHeadEnd")] = d->arrowHeadEnd;
  parameters[QStringLiteral("arrowHeadStartSize")] = d->arrowHeadStartSize;
  parameters[QStringLiteral("arrowHeadEndSize")] = d->arrowHeadEndSize;
  return true;
}

bool PrimitiveLine::setParameters(const QVariantMap& parameters) {
  // Kept in a local because the head sizes below are derived from it. An absent width counts as 0
  // and so gives heads of size 9.
  const int borderSize = form::integer(parameters, QStringLiteral("borderSize"), 0);
  setBorderSize(borderSize);
  setBorderColor(form::color(parameters, QStringLiteral("borderColor")));
  // Absent head types keep the current ones; the setters refuse values
  // outside the known types and negative sizes.
  setArrowHeadStart(form::integer(parameters, QStringLiteral("arrowHeadStart"), d->arrowHeadStart));
  setArrowHeadEnd(form::integer(parameters, QStringLiteral("arrowHeadEnd"), d->arrowHeadEnd));
  // Heads scale with a thick line when the map gives no size of its own;
  // three times a stored size may not fit an int.
  const int headSize = static_cast<int>(std::clamp<std::int64_t>(3 * std::int64_t{borderSize}, kMinimumHeadSize,
                                                                 std::numeric_limits<int>::max()));
  // Width 2 gives 6, raised to 9; width 5 gives 15; width 1000000000 gives 3000000000, cut to
  // 2147483647. The derived size replaces an absent key only: a negative size in the map is
  // refused by the setter, and the former size stays.
  setArrowHeadStartSize(form::integer(parameters, QStringLiteral("arrowHeadStartSize"), headSize));
  setArrowHeadEndSize(form::integer(parameters, QStringLiteral("arrowHeadEndSize"), headSize));
  return true;
}

bool PrimitiveLine::toQVariantMap(QVariantMap& map) const {
  map[QStringLiteral("type")] = sType;
  // Two end points, not a corner with a width and height; fromQVariantMap reads the numbers in
  // this same order.
  map[QStringLiteral("line")] = form::list({d->line.x1(), d->line.y1(), d->line.x2(), d->line.y2()});
  form::writeParameters(*this, map);
  return true;
}

bool PrimitiveLine::fromQVariantMap(const QVariantMap& map) {
  const auto line = form::numbers<4>(map.value(QStringLiteral("line")));
  // Tested before anything is set, so a map without exactly four numbers leaves both line and
  // style unchanged.
  if (!line) return false;
  setLine(QLineF((*line)[0], (*line)[1], (*line)[2], (*line)[3]));
  return setParameters(form::parameters(map));
}

} // namespace kv::drawing::model
