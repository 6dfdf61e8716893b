#include <Drawing/Text.h>

#include "ClosedTextDocument.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QTextCursor>

#include <algorithm>
#include <vector>

namespace kv::drawing::view {

struct Text::Private {
  /// Where the text is rendered at each paint.
  QPixmap pixmap;
};

Text::Text() : QGraphicsTextItem(nullptr), d(std::make_unique<Private>()) {
  setDocument(new ClosedTextDocument(this));
  QFont font(QStringLiteral("Euclid Flex B"));
  font.setPointSize(28);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  setFont(font);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setAcceptHoverEvents(true);
}

Text::~Text() = default;

namespace {
bool isVoidElement(QStringView name) {
  static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                      "link", "meta", "param", "source", "wbr"};
  for (const char* element : kVoid)
    if (name.compare(QLatin1String(element), Qt::CaseInsensitive) == 0) return true;
  return false;
}

QStringView tagName(QStringView tag) {
  int from = 0;
  while (from < tag.size() && tag[from].isSpace()) ++from;
  int to = from;
  while (to < tag.size() && tag[to].isLetterOrNumber()) ++to;
  return tag.mid(from, to - from);
}

// Whether the elements nest deeper than kMaxNesting, the tables deeper
// than kMaxTableNesting, or the style sheets' rules times the elements'
// depths pass kMaxStyleWork, counted from the tags as they stand: void
// elements, "<... />", comments and declarations open nothing. A closing
// tag closes the innermost open element of its name and all inside it; one
// that names no open element is ignored, as Qt's parser ignores it (counted
// as closing the innermost element, "</x>" after every tag would hide any
// depth). A count that errs high only shows a text as plain text.
bool nestsTooDeep(const QString& html) {
  struct Open {
    QStringView name;
    bool table;
  };
  std::vector<Open> open;
  int tables = 0;
  long long rules = 0;
  long long depths = 0;
  // Divided, not multiplied: the product of two counts from a long text
  // can leave the range of a long long.
  const auto tooMuchStyle = [&] { return rules > 0 && depths > Text::kMaxStyleWork / rules; };
  for (int at = html.indexOf(QLatin1Char('<')); at >= 0; at = html.indexOf(QLatin1Char('<'), at + 1)) {
    const int close = html.indexOf(QLatin1Char('>'), at + 1);
    if (close < 0) break;
    const QStringView tag = QStringView(html).mid(at + 1, close - at - 1);
    at = close;
    if (tag.isEmpty() || tag.front() == QLatin1Char('!') || tag.front() == QLatin1Char('?')) continue;
    if (tag.front() == QLatin1Char('/')) {
      const QStringView name = tagName(tag.mid(1));
      auto match = std::find_if(open.rbegin(), open.rend(), [&](const Open& element) {
        return element.name.compare(name, Qt::CaseInsensitive) == 0;
      });
      if (match == open.rend()) continue;
      for (auto element = open.rbegin(); element != std::next(match); ++element) tables -= element->table ? 1 : 0;
      open.erase(std::next(match).base(), open.end());
      continue;
    }
    const QStringView name = tagName(tag);
    if (tag.back() == QLatin1Char('/') || isVoidElement(name)) continue;
    // A style sheet is text up to its end tag, each "{" one rule.
    if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
      int end = html.indexOf(QLatin1String("</style"), at, Qt::CaseInsensitive);
      if (end < 0) end = html.size();
      rules += QStringView(html).mid(at, end - at).count(QLatin1Char('{'));
      at = end - 1;
      if (tooMuchStyle()) return true;
      continue;
    }
    const bool table = name.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0;
    open.push_back({name, table});
    tables += table ? 1 : 0;
    depths += static_cast<long long>(open.size());
    // Stopping here keeps the search of a closing tag within the limit.
    if (static_cast<int>(open.size()) > Text::kMaxNesting || tables > Text::kMaxTableNesting || tooMuchStyle())
      return true;
  }
  return false;
}

// The text between the tags. Qt's own conversion of such a text would take
// as long as showing it.
QString withoutTags(const QString& html) {
  QString text;
  text.reserve(html.size());
  bool inTag = false;
  for (const QChar c : html) {
    if (c == QLatin1Char('<'))
      inTag = true;
    else if (c == QLatin1Char('>'))
      inTag = false;
    else if (!inTag)
      text.append(c);
  }
  return text;
}
} // namespace

void Text::setHtml(const QString& html) {
  if (nestsTooDeep(html))
    QGraphicsTextItem::setPlainText(withoutTags(html));
  else
    QGraphicsTextItem::setHtml(html);
}

void Text::setEditing(bool editing) {
  if (editing) {
    setTextInteractionFlags(Qt::TextEditorInteraction);
    if (!hasFocus()) {
      setFocus(Qt::ActiveWindowFocusReason);
      QTextCursor cursor = textCursor();
      cursor.movePosition(QTextCursor::End);
      setTextCursor(cursor);
    }
  } else {
    setTextInteractionFlags(Qt::NoTextInteraction);
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
  }
}

void Text::setRichText(bool isRichText) {
  setFlag(ItemIsSelectable, !isRichText);
  setFlag(ItemSendsGeometryChanges, !isRichText);
}

// The text is rendered at the device's resolution into an image, then put on
// the device pixel for pixel. Only the part of the item that the device
// shows is rendered: a text a few million units wide under a zoom would
// otherwise make an image of gigabytes at every paint.
void Text::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  const QRectF bounds = boundingRect();
  const QTransform world = painter->worldTransform();
  bool invertible = false;
  const QTransform toItem = world.inverted(&invertible);
  if (bounds.isEmpty() || !invertible) return;

  // An option that names no exposed part (one made by hand) shows it all.
  const QRectF exposed = option->exposedRect.isValid() ? bounds & option->exposedRect : bounds;
  QRectF shown = world.mapRect(exposed);
  if (const QPaintDevice* device = painter->device()) shown &= QRectF(0, 0, device->width(), device->height());
  if (painter->hasClipping()) shown &= world.mapRect(painter->clipBoundingRect());
  const QRect pixels = shown.toAlignedRect();
  if (pixels.isEmpty()) return;

  d->pixmap = QPixmap(pixels.size());
  d->pixmap.fill(Qt::transparent);
  {
    QPainter offscreen(&d->pixmap);
    offscreen.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    offscreen.setWorldTransform(world * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
    QStyleOptionGraphicsItem plain(*option);
    plain.state = QStyle::State_None;
    plain.exposedRect = toItem.mapRect(QRectF(pixels)) & bounds;
    QGraphicsTextItem::paint(&offscreen, &plain, nullptr);
  }
  painter->save();
  painter->setWorldTransform(QTransform());
  painter->drawPixmap(pixels.topLeft(), d->pixmap);
  painter->restore();
}

void Text::focusInEvent(QFocusEvent* event) {
  QGraphicsTextItem::focusInEvent(event);
  emit editStart();
  connect(document(), &QTextDocument::contentsChanged, this, &Text::edited, Qt::UniqueConnection);
}

void Text::focusOutEvent(QFocusEvent* event) {
  disconnect(document(), &QTextDocument::contentsChanged, this, &Text::edited);
  emit editEnd();
  QGraphicsTextItem::focusOutEvent(event);
}

} // namespace kv::drawing::view
