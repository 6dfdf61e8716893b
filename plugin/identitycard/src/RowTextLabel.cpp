#include "RowTextLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>

namespace kv::client {

namespace {

/// Characters the painter's text formatting changes or splits lines at.
bool HasFormattingCharacters(const QString& text) {
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (unit == u'\n' || unit == u'\r' || unit == u'\t' || unit == 0x9c || unit == 0x2028) return true;
  }
  return false;
}

} // namespace

RowTextLabel::RowTextLabel(QWidget* parent) : QLabel(parent) {}

RowTextLabel::~RowTextLabel() = default;

bool RowTextLabel::drawsPlainText() const {
  const QString& shown = text();
  // A pixmap, a picture or a movie leaves the text empty.
  if (shown.isEmpty() || !isEnabled() || wordWrap() || frameWidth() != 0 || indent() > 0 || buddy()) return false;
  if (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
    return false;
  const Qt::TextFormat format = textFormat();
  if (format != Qt::PlainText && (format != Qt::AutoText || Qt::mightBeRichText(shown))) return false;
  // QLabel aligns by the text's own direction: a right-to-left text is
  // drawn from the right edge.
  if (shown.isRightToLeft()) return false;
  const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
  return (align & Qt::AlignLeft) && !(align & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) &&
         !HasFormattingCharacters(shown);
}

void RowTextLabel::paintEvent(QPaintEvent* event) {
  if (!drawsPlainText()) {
    QLabel::paintEvent(event);
    return;
  }
  const QString& shown = text();
  const QFont& shownFont = font();
  if (!mLayout || mLaidText != shown || mLaidFont != shownFont) {
    // As the painter lays out a single line for a label: no wrapping,
    // trailing blanks kept, in the label's direction.
    mLayout = std::make_unique<QTextLayout>(shown, shownFont);
    mLayout->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
    option.setWrapMode(QTextOption::NoWrap);
    mLayout->setTextOption(option);
    mLayout->beginLayout();
    QTextLine line = mLayout->createLine();
    if (line.isValid()) {
      line.setLineWidth(0x01000000);
      line.setPosition(QPointF(0, 0));
    }
    mLayout->endLayout();
    mLaidText = shown;
    mLaidFont = shownFont;
  }
  if (mLayout->lineCount() != 1) {
    QLabel::paintEvent(event);
    return;
  }
  const QTextLine line = mLayout->lineAt(0);
  QRect area = contentsRect();
  area.adjust(margin(), margin(), -margin(), -margin());
  const qreal height = line.ascent() + line.descent();
  const Qt::Alignment align = alignment();
  qreal top = 0;
  if (align & Qt::AlignBottom)
    top = area.height() - height;
  else if (align & Qt::AlignVCenter)
    top = (area.height() - height) / 2;

  QPainter painter(this);
  // The frame (a style sheet's background and border included), as QLabel
  // draws it.
  drawFrame(&painter);
  // The pen of the style's item text: the palette a style option takes from
  // the label.
  painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
  line.draw(&painter, QPointF(area.x(), area.y() + top));
}

} // namespace kv::client
