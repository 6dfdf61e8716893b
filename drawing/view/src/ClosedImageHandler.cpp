/*
 * Gives rich text the size and the pixels of its images out of the document's own resources. The
 * text layout asks intrinsicSize() for the room, and drawObject() later fills it. Both look the
 * picture up anew by the name in the format, so nothing is cached here.
 */
#include "ClosedImageHandler.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QVariant>

namespace kv::drawing::view {

namespace {
// What the document itself holds under the image's name (loadResource adds
// nothing), as an image; null when it holds none.
QImage documentImage(QTextDocument* document, const QTextFormat& format) {
  const QVariant data = document->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
  // Raw bytes or any other type count as no image.
  if (data.userType() == QMetaType::QImage) return data.value<QImage>();
  if (data.userType() == QMetaType::QPixmap) return data.value<QPixmap>().toImage();
  return {};
}
} // namespace

ClosedImageHandler::ClosedImageHandler(QObject* parent) : QObject(parent) {}

QSizeF ClosedImageHandler::intrinsicSize(QTextDocument* document, int, const QTextFormat& format) {
  const QTextImageFormat image = format.toImageFormat();
  const QImage picture = documentImage(document, format);
  // Each side is chosen alone: a format width of 100 without a height, on a 50 by 40 picture,
  // gives 100 by 40.
  const qreal width = image.width() > 0 ? image.width() : picture.width();
  const qreal height = image.height() > 0 ? image.height() : picture.height();
  return QSizeF(width, height);
}

void ClosedImageHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                                    const QTextFormat& format) {
  const QImage picture = documentImage(document, format);
  if (!picture.isNull()) painter->drawImage(rect, picture);
}

} // namespace kv::drawing::view
