/*
 * Closes a text document by answering every resource request with an empty value and drawing
 * images through a handler the document owns.
 */
#include "ClosedTextDocument.h"

#include "ClosedImageHandler.h"

#include <QAbstractTextDocumentLayout>
#include <QUrl>
#include <QVariant>

namespace kv::drawing::view {

ClosedTextDocument::ClosedTextDocument(QObject* parent) : QTextDocument(parent) {
  documentLayout()->registerHandler(QTextFormat::ImageObject, new ClosedImageHandler(this));
}

QVariant ClosedTextDocument::loadResource(int, const QUrl&) { return {}; }

} // namespace kv::drawing::view
