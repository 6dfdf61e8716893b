#pragma once

// A text document that reaches nothing outside itself. Stored sketches come
// from shared documents, and Qt's rich text would otherwise read any local
// file that an <img>, a background or a style sheet link names (a text
// naming /dev/zero reads until memory runs out). Resources come only from
// what is added to the document itself; images name no file.

#include <QObject>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace kv::drawing::view {

class ClosedTextDocument : public QTextDocument {
public:
  explicit ClosedTextDocument(QObject* parent);

protected:
  /// Nothing is loaded: no file, no Qt resource, no URL.
  QVariant loadResource(int type, const QUrl& name) override;
};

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
