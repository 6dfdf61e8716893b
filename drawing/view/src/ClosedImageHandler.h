#pragma once

// The image handler of the closed text document: pictures come from the
// document's own resources, never from a file that an <img> names.

#include <QObject>
#include <QTextObjectInterface>

namespace kv::drawing::view {

/// Lays out and draws images from the document's own resources only; Qt's
/// own handler falls back to reading the named file. An image without a
/// resource takes the size its format gives (none: nothing) and draws
/// nothing.
class ClosedImageHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

public:
  explicit ClosedImageHandler(QObject* parent);

  QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                  const QTextFormat& format) override;
};

} // namespace kv::drawing::view
