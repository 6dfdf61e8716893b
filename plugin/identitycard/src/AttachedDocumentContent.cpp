/*
 * Turns a stored reply into document bytes, and an opened document into a bounded preview.
 * Decoding runs in steps, each of which needs the one before: parse the JSON, find the field,
 * check its type, decode the Base64. The previews read from the caller's device at its current
 * position, and imagePreview builds on readImage, so the pixel limit holds for both.
 */
#include "AttachedDocumentContent.h"

#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <vector>

namespace kv::client::attacheddocumentcontent {

// Clears `content` before the first check, so a failure leaves it empty; `why` is written on
// failure only.
bool decodeStoredDocument(const char* reply, std::size_t length, QByteArray& content, std::string& why) {
  content.clear();
  qz::qzVariant::qzVariantMapImpl map;
  if (length == 0 || !qz::json::Json2Variant::Convert(reply, length, map)) {
    why = length == 0 ? "the reply is empty" : "the reply is not a JSON object";
    return false;
  }
  const auto found = map.find("datab64");
  if (found == map.end()) {
    why = "the reply has no \"datab64\"";
    return false;
  }
  if (found->second.getType() != qz::qzVariant::STRING) {
    why = "the reply's \"datab64\" is not a text";
    return false;
  }
  const std::string& text = found->second.getString();
  std::vector<std::uint8_t> bytes;
  if (!qz::base64Decode(text.data(), text.size(), bytes, qz::BASE64_STANDARD)) {
    why = "the reply's \"datab64\" is not Base64";
    return false;
  }
  content = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
  return true;
}

QByteArray textPreview(QIODevice& device, qint64 maxBytes) {
  QByteArray text = device.read(maxBytes);
  if (text.size() < maxBytes || device.atEnd()) return text;
  // The text goes on: drop the start of a character cut at the end.
  int end = text.size();
  int continuation = 0;
  // Steps back over at most three continuation bytes, the most a UTF-8 character has, to reach its
  // lead byte.
  while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0u) == 0x80u && continuation < 3) {
    --end;
    ++continuation;
  }
  if (end > 0) {
    const auto lead = static_cast<unsigned char>(text[end - 1]);
    const int length = lead >= 0xF0u ? 4 : lead >= 0xE0u ? 3 : lead >= 0xC0u ? 2 : 1;
    // E2 82 left of E2 82 AC gives length 3 against continuation 1, so both bytes go; with all
    // three present nothing is cut.
    if (length > 1 && length > continuation + 1) text.truncate(end - 1);
  }
  return text;
}

QImage readImage(QIODevice& device, int side, qint64 maxPixels) {
  QImageReader reader(&device);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  // Widened before multiplying, as the product of two int sides can overflow int.
  if (static_cast<qint64>(size.width()) * size.height() > maxPixels) return {};
  // A 10000 × 10 picture with side 100 scales to 100 × 0, which expandedTo lifts to 100 × 1.
  if (side > 0 && (size.width() > side || size.height() > side))
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  // Smooth scaling where the format scales while it decodes.
  reader.setQuality(100);
  return reader.read();
}

QByteArray imagePreview(QIODevice& device, int side, qint64 maxPixels) {
  const QImage image = readImage(device, side, maxPixels);
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
  // The PNG re-encoding above makes the fixed image/png type true for any source format.
  return QByteArrayLiteral("<body><img src=\"data:image/png;base64,") + png.toBase64() +
         QByteArrayLiteral("\"/></body>");
}

} // namespace kv::client::attacheddocumentcontent
