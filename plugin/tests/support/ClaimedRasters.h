#pragma once

// Pictures for raster tests: a small picture encoded in a Qt image format,
// and small PNG and JPEG files whose headers claim another size (the PNG's
// header checksum is made valid again), so that a reader's size check can
// be shown without a picture of that size.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>

namespace annotationtest {

/// A `width` x `height` picture of one colour, encoded as `format`.
inline QByteArray Encoded(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(10, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

inline void PutBigEndian(QByteArray& bytes, int offset, std::uint32_t value, int size) {
  for (int index = 0; index < size; ++index)
    bytes[offset + index] = char((value >> (8 * (size - 1 - index))) & 0xFF);
}

inline std::uint32_t Crc32(const char* data, int size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (int index = 0; index < size; ++index) {
    crc ^= std::uint8_t(data[index]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

/// A small PNG whose header (with a valid checksum) claims another size.
inline QByteArray PngClaiming(std::uint32_t width, std::uint32_t height) {
  QByteArray bytes = Encoded(4, 4, "PNG");
  PutBigEndian(bytes, 16, width, 4);
  PutBigEndian(bytes, 20, height, 4);
  PutBigEndian(bytes, 29, Crc32(bytes.constData() + 12, 17), 4);
  return bytes;
}

/// A small JPEG whose frame header claims another size.
inline QByteArray JpegClaiming(std::uint32_t width, std::uint32_t height) {
  QByteArray bytes = Encoded(4, 4, "JPEG");
  const int frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
  if (frame < 0) return QByteArray();
  PutBigEndian(bytes, frame + 5, height, 2);
  PutBigEndian(bytes, frame + 7, width, 2);
  return bytes;
}

} // namespace annotationtest
