#pragma once

#include <QTextDocument>

namespace kv::client {

/// A text document for HTML that comes with metadata: it loads none of the
/// resources the HTML names (images, style sheets), from the disk or
/// anywhere else, so that the text alone is shown. A named file may be huge,
/// private or a device that never ends; pictures show as placeholders.
/// Owned by whoever creates it (a Qt parent, such as the text browser that
/// shows it, may own it); the thread that owns it uses it.
class ResourcelessTextDocument : public QTextDocument {
public:
  explicit ResourcelessTextDocument(QObject* parent = nullptr);
  ~ResourcelessTextDocument() override;

protected:
  /// No resource: always an invalid value.
  QVariant loadResource(int type, const QUrl& name) override;
};

} // namespace kv::client
