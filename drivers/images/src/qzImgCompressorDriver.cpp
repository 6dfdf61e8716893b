/*
 * Encodes raw pixels to a JPEG or PNG held in the image's own data, and decodes them back.
 * encodedFormatName decides which formats count, for the two queries and the two conversions
 * alike. Both conversions work on local buffers and touch the image only after the last step that
 * can fail. Pixels pass through impl::toQt on the way out and impl::copyFromQt on the way back,
 * each reversing the rows.
 */
#include "qzImgCompressorDriver.h"

#include "qzImagePixels.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <iostream>
#include <memory>

namespace qz {

namespace {

// Qt's format name for an encoded format, null for the others.
const char* encodedFormatName(qzImage::FormatMode format) {
  switch (format) {
  case qzImage::IT_JPG:
    return "JPG";
  case qzImage::IT_PNG:
    return "PNG";
  default:
    return nullptr;
  }
}

} // namespace

qzImgCompressorDriver::qzImgCompressorDriver() = default;
qzImgCompressorDriver::~qzImgCompressorDriver() = default;

qzImgCompressorDriver::HandleRequestResult
qzImgCompressorDriver::canLoad(const qzImage::FormatMode& format,
                               const qzVariant::qzVariantMapImpl&) const {
  return encodedFormatName(format) ? PREFERRED_HANDLER : CANNOT_HANDLE;
}

qzImgCompressorDriver::HandleRequestResult
qzImgCompressorDriver::canSave(const qzImage::FormatMode& format,
                               const qzVariant::qzVariantMapImpl&) const {
  return encodedFormatName(format) ? PREFERRED_HANDLER : CANNOT_HANDLE;
}

bool qzImgCompressorDriver::compressImage(qzImage& image, qzImage::FormatMode mode) const {
  const qzImage::FormatMode source = image.GetFormat();
  if (source != qzImage::IT_RGB888 && source != qzImage::IT_RGBA8888) {
    std::cout << "qzImgCompressorDriver::compressImage image format is not valid" << std::flush;
    return false;
  }
  const char* formatName = encodedFormatName(mode);
  if (!formatName) return false;
  // The flip puts the picture's top row first, as image files expect it.
  const QImage qt = impl::toQt(
      image, source == qzImage::IT_RGB888 ? QImage::Format_RGB888 : QImage::Format_ARGB32, true);
  if (qt.isNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!qt.save(&buffer, formatName) || bytes.isEmpty()) return false;
  // The bytes belong to the QByteArray and vanish with it, so the image is given its own array.
  auto encoded = std::make_unique<unsigned char[]>(std::size_t(bytes.size()));
  std::memcpy(encoded.get(), bytes.constData(), std::size_t(bytes.size()));
  image.SetData(encoded.release());
  image.SetFormat(mode);
  image.SetQuantity(bytes.size());
  return true;
}

bool qzImgCompressorDriver::decompressImage(qzImage& image) const {
  const qzImage::FormatMode format = image.GetFormat();
  const char* formatName = encodedFormatName(format);
  const QSize size(image.GetBound(0), image.GetBound(1));
  // The size limit comes before any decoding, and also keeps the pixel count set at the end within
  // an int.
  if (!formatName || !image.GetData() || image.GetQuantity() <= 0 || !impl::isAcceptedSize(size))
    return false;
  // fromRawData does not copy, so the image's data must stay in place until the reader has
  // finished. SetData is called only after that.
  QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(image.GetData()), image.GetQuantity());
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, formatName);
  // The picture is decoded only when it is the size the image says it is.
  if (reader.size() != size) return false;
  const QImage qt = impl::withQt4Format(reader.read());
  // A failed read gives a null QImage of size 0 x 0, which cannot equal the accepted size. Other
  // layouts, 8-bit ones included, are refused too.
  if (qt.size() != size ||
      (qt.format() != QImage::Format_RGB888 && qt.format() != QImage::Format_RGB32 &&
       qt.format() != QImage::Format_ARGB32))
    return false;
  const qzImage::FormatMode target =
      format == qzImage::IT_JPG ? qzImage::IT_RGB888 : qzImage::IT_RGBA8888;
  const std::size_t bytesPerPixel = target == qzImage::IT_RGB888 ? 3 : 4;
  auto pixels = std::make_unique<unsigned char[]>(std::size_t(size.width()) *
                                                  std::size_t(size.height()) * bytesPerPixel);
  impl::copyFromQt(qt, target, pixels.get());
  image.SetData(pixels.release());
  image.SetFormat(target);
  image.SetQuantity(size.width() * size.height());
  return true;
}

} // namespace qz
