/*
 * Holds a text with its position, width, font and colours, and converts them to and from a map.
 * Content and geometry lie at the top level of the map, the style under "parameters", which
 * getParameters writes and setParameters reads. The setters go through form::store, so a change
 * emits its own signal and then modified(). Loading accepts two forms of geometry and sets the
 * style last.
 */
#include <Drawing/PrimitiveText.h>

#include "PrimitiveForm.h"

namespace kv::drawing::model {

const QString PrimitiveText::sType = QStringLiteral("Text");
const QString PrimitiveText::sDefaultFontFamily = QStringLiteral("Euclid Flex B");

struct PrimitiveText::Private {
  QPointF pos{0, 0};
  float width = 0.0f;
  QFont font;
  QColor color;
  QString html;
  QColor borderColor;
  int borderSize = 1;
  QColor fillColor;
  bool isRichText = false;
};

PrimitiveText::PrimitiveText(QObject* parent) : PrimitiveInterface(parent), d(std::make_unique<Private>()) {}

PrimitiveText::~PrimitiveText() = default;

QString PrimitiveText::type() const { return sType; }
QPointF PrimitiveText::pos() const { return d->pos; }
float PrimitiveText::width() const { return d->width; }
QFont PrimitiveText::font() const { return d->font; }
QColor PrimitiveText::color() const { return d->color; }
QString PrimitiveText::html() const { return d->html; }
QColor PrimitiveText::borderColor() const { return d->borderColor; }
int PrimitiveText::borderSize() const { return d->borderSize; }
QColor PrimitiveText::fillColor() const { return d->fillColor; }
bool PrimitiveText::isRichText() const { return d->isRichText; }

void PrimitiveText::setPos(const QPointF& pos) { form::store(this, d->pos, pos, &PrimitiveText::posChanged); }
void PrimitiveText::setWidth(float width) { form::store(this, d->width, width, &PrimitiveText::widthChanged); }
void PrimitiveText::setFont(const QFont& font) { form::store(this, d->font, font, &PrimitiveText::fontChanged); }
void PrimitiveText::setColor(const QColor& color) { form::store(this, d->color, color, &PrimitiveText::colorChanged); }
void PrimitiveText::setHtml(const QString& html) { form::store(this, d->html, html, &PrimitiveText::htmlChanged); }
void PrimitiveText::setBorderColor(const QColor& color) {
  form::store(this, d->borderColor, color, &PrimitiveText::borderColorChanged);
}
void PrimitiveText::setBorderSize(int size) {
  form::store(this, d->borderSize, size, &PrimitiveText::borderSizeChanged);
}
void PrimitiveText::setFillColor(const QColor& color) {
  form::store(this, d->fillColor, color, &PrimitiveText::fillColorChanged);
}
void PrimitiveText::setIsRichText(bool isRichText) {
  form::store(this, d->isRichText, isRichText, &PrimitiveText::isRichTextChanged);
}

// Style alone: text, position, width and the rich text flag are not among these keys, so applying
// a parameter map leaves them as they are.
bool PrimitiveText::getParameters(QVariantMap& parameters) const {
  parameters[QStringLiteral("fontFamily")] = d->font.family();
  // pointSize gives whole points, and -1 for a font sized in pixels; setParameters turns that -1
  // into the default size.
  parameters[QStringLiteral("fontSize")] = d->font.pointSize();
  parameters[QStringLiteral("fontColor")] = form::colorText(d->color);
  form::writeOutline(parameters, d->borderColor, d->borderSize, d->fillColor);
  return true;
}

bool PrimitiveText::setParameters(const QVariantMap& parameters) {
  // Only family and point size are stored; the rest is a default font's.
  QFont font;
  // An absent key takes a default here, not the current value, so a partial map resets the rest of
  // the style.
  font.setFamily(parameters.value(QStringLiteral("fontFamily"), sDefaultFontFamily).toString());
  // Read signed: an unsigned read turns -5 into 4294967291 points.
  int size = form::integer(parameters, QStringLiteral("fontSize"), kDefaultFontSize);
  // Qt refuses a point size that is not above 0. This also covers a value that is no number, such
  // as "abc", which toInt reads as 0.
  if (size <= 0) size = kDefaultFontSize;
  font.setPointSizeF(size);
  // The font is completed first and set once, so a change of both family and size emits a single
  // fontChanged.
  setFont(font);
  // Absent colours differ by role: the text becomes opaque black, while fill and border become
  // transparent. Shapes and lines take an invalid colour instead.
  setColor(form::color(parameters, QStringLiteral("fontColor"), QColor(0, 0, 0, 255)));
  setFillColor(form::color(parameters, QStringLiteral("fillColor"), QColor(Qt::transparent)));
  setBorderSize(form::integer(parameters, QStringLiteral("borderSize"), 0));
  setBorderColor(form::color(parameters, QStringLiteral("borderColor"), QColor(Qt::transparent)));
  return true;
}

bool PrimitiveText::toQVariantMap(QVariantMap& map) const {
  map[QStringLiteral("type")] = sType;
  map[QStringLiteral("pos")] = form::list({d->pos.x(), d->pos.y()});
  map[QStringLiteral("width")] = QVariant::fromValue(d->width);
  map[QStringLiteral("html")] = d->html;
  map[QStringLiteral("isRichText")] = d->isRichText;
  form::writeParameters(*this, map);
  return true;
}

bool PrimitiveText::fromQVariantMap(const QVariantMap& map) {
  // The older form kept position and width in a rectangle whose height
  // followed from the text; it is read, never written.
  if (const auto rect = form::numbers<4>(map.value(QStringLiteral("rect")))) {
    // A rectangle of 10, 20, 300, 40 gives position 10, 20 and width 300; the 40 is ignored. When
    // a valid rectangle is present, "pos" and "width" are not read.
    setPos(QPointF((*rect)[0], (*rect)[1]));
    setWidth(static_cast<float>((*rect)[2]));
  } else {
    // Set before the position is tested, so a map refused for its position has already changed the
    // width, to 0 if the key is absent.
    setWidth(map.value(QStringLiteral("width"), 0.0f).toFloat());
    const auto pos = form::numbers<2>(map.value(QStringLiteral("pos")));
    // The position is the one required part of this form; on refusal the text, the rich text flag
    // and the style stay as they were.
    if (!pos) return false;
    setPos(QPointF((*pos)[0], (*pos)[1]));
  }
  // Missing keys do not fail here: the text becomes empty and the flag false.
  setHtml(map.value(QStringLiteral("html")).toString());
  setIsRichText(map.value(QStringLiteral("isRichText")).toBool());
  return setParameters(form::parameters(map));
}

} // namespace kv::drawing::model
