/*
 * Derives resource names from image content, so equal base64 PNG data gives the same name.
 */
#include <Drawing/ImageResourceId.h>

#include <qzGlView/qzQtUtils.h>

#include <QCryptographicHash>
#include <QPixmap>

#include <cstdint>

namespace kv::drawing::controller {

QByteArray ImageResourceId::fromBase64Png(const QByteArray& base64Png) {
  QByteArray key = QCryptographicHash::hash(base64Png, QCryptographicHash::Sha1);
  const auto length = static_cast<std::uint32_t>(base64Png.size());
  // Appends the length low byte first: 300 adds 2c 01 00 00. With the 20 hash bytes this makes 24,
  // which base64 turns into 32 characters without padding.
  for (int shift = 0; shift < 32; shift += 8) key.append(static_cast<char>((length >> shift) & 0xffu));
  return QByteArrayLiteral("img_") + key.toBase64() + QByteArrayLiteral(".png");
}

QByteArray ImageResourceId::fromPixmap(const QPixmap& pixmap) {
  return fromBase64Png(qz::qzQtUtils::ConvertPixmapToBase64(pixmap, "png").toUtf8());
}

} // namespace kv::drawing::controller
