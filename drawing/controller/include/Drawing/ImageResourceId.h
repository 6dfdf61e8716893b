#pragma once

#include <Drawing/DrawingExport.h>

#include <QByteArray>

class QPixmap;

namespace kv::drawing::controller {

/// The resource id under which a sketch stores a picture: "img_", the
/// standard Base64 of the SHA-1 digest of the picture's Base64 PNG text
/// followed by that text's length as a 32-bit little-endian integer, and
/// ".png". Equal pictures thus share one resource; the task library names
/// its legend pictures the same way. Stateless; any thread.
class DRAWING_EXPORT ImageResourceId {
public:
  /// The id of `base64Png`, the picture's PNG bytes as Base64 text.
  static QByteArray fromBase64Png(const QByteArray& base64Png);
  /// The id of the pixmap, encoded as PNG; GUI thread (a pixmap's thread).
  static QByteArray fromPixmap(const QPixmap& pixmap);
};

} // namespace kv::drawing::controller
