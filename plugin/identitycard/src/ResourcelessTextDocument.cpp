/*
 * Answers every request that reaches loadResource with an invalid QVariant, whatever its type or
 * URL.
 */
#include "ResourcelessTextDocument.h"

namespace kv::client {

ResourcelessTextDocument::ResourcelessTextDocument(QObject* parent) : QTextDocument(parent) {}

ResourcelessTextDocument::~ResourcelessTextDocument() = default;

QVariant ResourcelessTextDocument::loadResource(int, const QUrl&) { return QVariant(); }

} // namespace kv::client
