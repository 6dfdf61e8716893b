#pragma once

// A text document that reaches nothing outside itself. Stored sketches come
// from shared documents, and Qt's rich text would otherwise read any local
// file that an <img>, a background or a style sheet link names (a text
// naming /dev/zero reads until memory runs out). Resources come only from
// what is added to the document itself; images name no file.

#include <QTextDocument>

namespace kv::drawing::view {

class ClosedTextDocument : public QTextDocument {
public:
  explicit ClosedTextDocument(QObject* parent);

protected:
  /// Nothing is loaded: no file, no Qt resource, no URL.
  QVariant loadResource(int type, const QUrl& name) override;
};

} // namespace kv::drawing::view
