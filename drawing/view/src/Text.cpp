#include <Drawing/Text.h>

#include "ClosedTextDocument.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QTextCursor>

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
