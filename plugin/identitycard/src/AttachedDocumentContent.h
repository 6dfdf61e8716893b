#pragma once

// The stored form of an attached document and the previews made of it,
// apart from the database and the cache so that the fuzz harness runs them
// over any reply. Stateless; any thread (the manager's job thread).

#include <QByteArray>

#include <cstddef>
#include <string>

class QIODevice;
class QImage;

namespace kv::client::attacheddocumentcontent {

/// The document bytes of a stored reply: a JSON object whose "datab64"
/// text is the standard Base64 of the document. False, with the reason in
/// `why`, for a reply that is not such an object, has no "datab64", holds
/// it as another type than text or does not decode; an empty "datab64" is
/// an empty document.
bool decodeStoredDocument(const char* reply, std::size_t length, QByteArray& content, std::string& why);

/// The start of a text document, at most `maxBytes`, cut back to the last
/// whole UTF-8 character when the text goes on.
QByteArray textPreview(QIODevice& device, qint64 maxBytes);

/// The picture, scaled while it decodes to fit `side` × `side` (smaller
/// ones and `side` 0 as they are); null when its size cannot be read, it
/// has more than `maxPixels` pixels, or it does not decode. The size is
/// read before anything is decoded.
QImage readImage(QIODevice& device, int side, qint64 maxPixels);

/// "<body><img src=\"data:image/png;base64,...\"/></body>" of the picture
/// of `readImage`; empty when that is null.
QByteArray imagePreview(QIODevice& device, int side, qint64 maxPixels);

} // namespace kv::client::attacheddocumentcontent
