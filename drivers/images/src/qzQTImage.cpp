/*
 * Turns raw RGB or RGBA images into QImage through impl::toQt, reporting refusals on the standard
 * error stream.
 */
#include <qzImgDrivers/qzQTImage.h>

#include "qzImagePixels.h"

#include <QImage>

#include <iostream>

namespace qz {

qzQTImage::qzQTImage(const QImage* image) : mImage(image) {}

qzQTImage::~qzQTImage() = default;

bool qzQTImage::ConvertQzImageToQImage(const qzImage& image, QImage& out) {
  const qzImage::FormatMode format = image.GetFormat();
  if (format != qzImage::IT_RGB888 && format != qzImage::IT_RGBA8888) {
    std::cerr << "not supported\n";
    out = QImage();
    return false;
  }
  // No flip is asked for, so the stored rows keep their order: the first stored row becomes row 0
  // of the QImage.
  out = impl::toQt(
      image, format == qzImage::IT_RGB888 ? QImage::Format_RGB888 : QImage::Format_ARGB32, false);
  if (out.isNull()) {
    std::cerr << "qzQTImage::ConvertQzImageToQImage : image " << image.GetName()
              << " does not hold the pixels of its size\n";
    return false;
  }
  return true;
}

} // namespace qz
