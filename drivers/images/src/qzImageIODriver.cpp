#include "qzImageIODriver.h"

#include "qzImagePixels.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <iostream>

namespace qz {

namespace {

qzImageIODriver::HandleRequestResult answer(const std::string& extension) {
  return extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "tiff"
             ? qzImageIODriver::PREFERRED_HANDLER
             : qzImageIODriver::CANNOT_HANDLE;
}

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), int(text.size()));
}

// The layout a file keeps when the caller asks for none.
qzImage::FormatMode ownLayout(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ? qzImage::IT_RGBA8888
                                                                           : qzImage::IT_RGB888;
}

// Writes all bytes, flushes and closes; false when any step fails.
bool writeWholeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool written = file.write(bytes) == bytes.size() && file.flush();
  file.close();
  return written && file.error() == QFileDevice::NoError;
}

} // namespace

qzImageIODriver::qzImageIODriver() = default;
qzImageIODriver::~qzImageIODriver() = default;

qzImageIODriver::HandleRequestResult
qzImageIODriver::canLoad(const qzDeviceExtensionRequest& request,
                         const qzVariant::qzVariantMapImpl&) const {
  return answer(request.second);
}

qzImageIODriver::HandleRequestResult
qzImageIODriver::canSave(const std::string& extension, const qzVariant::qzVariantMapImpl&) const {
  return answer(extension);
}

bool qzImageIODriver::loadImage(qzPointer<qzImage>& image, const std::string& path,
                                const std::string& name, qzImage::FormatMode mode) const {
  if (mode != qzImage::IT_RGB888 && mode != qzImage::IT_RGBA8888 && mode != qzImage::IT_QUANTITY)
    return false;
  QImageReader reader(fromUtf8(path));
  // Qt 5 allocates whatever a header declares: the size is checked first.
  const QSize declared = reader.size();
  if (!declared.isValid()) return false;
  if (!impl::isAcceptedSize(declared)) {
    std::cerr << "Error qzImageIODriver::loadImage : image too large (" << declared.width() << " x "
              << declared.height() << " pixels, at most " << impl::kMaxImagePixels << ") : " << path
              << "\n";
    return false;
  }
  const std::string imageName = name.empty() ? path : name;
  // A file that decodes to 32-bit pixels, wanted as RGBA, is decoded straight
  // into the new image's own pixels and reordered there: no second picture
  // of the whole size, no second pass over it.
  const QImage::Format declaredFormat = reader.imageFormat();
  const bool direct =
      (declaredFormat == QImage::Format_RGB32 || declaredFormat == QImage::Format_ARGB32) &&
      mode != qzImage::IT_RGB888;
  qzPointer<qzImage> loaded;
  QImage read;
  if (direct) {
    loaded = new qzImage(qzImage::IT_RGBA8888, declared.width(), declared.height(), nullptr,
                         imageName.c_str());
    loaded->AllocateData();
    read = QImage(loaded->GetData(), declared.width(), declared.height(), declared.width() * 4,
                  declaredFormat);
  }
  if (!reader.read(&read) || read.isNull() || !impl::isAcceptedSize(read.size())) return false;
  if (direct && read.constBits() == loaded->GetData() && read.format() == declaredFormat) {
    impl::qt32ToRgbaInPlace(loaded->GetData(), read.width(), read.height(),
                            declaredFormat == QImage::Format_RGB32);
    image = loaded;
    return true;
  }
  // The reader made a picture of its own (another format or size than its
  // header said): converted like any other.
  const QImage qt = impl::withQt4Format(read);
  if (!impl::isReadableFormat(qt.format())) {
    std::cerr << "Error qzImageIODriver::loadImage : format not supported Img format : "
              << int(qt.format()) << "\n";
    return false;
  }
  const qzImage::FormatMode target = mode == qzImage::IT_QUANTITY ? ownLayout(qt.format()) : mode;
  loaded = new qzImage(target, qt.width(), qt.height(), nullptr, imageName.c_str());
  loaded->AllocateData();
  impl::copyFromQt(qt, target, loaded->GetData());
  image = loaded;
  return true;
}

bool qzImageIODriver::saveImage(const qzImage& image, const std::string& path) const {
  const qzImage::FormatMode format = image.GetFormat();
  if (format != qzImage::IT_RGB888 && format != qzImage::IT_RGBA8888 &&
      format != qzImage::IT_RED8UI && format != qzImage::IT_RED8UI_NORMALIZED)
    return false;
  const QImage qt = impl::toQt(image, QImage::Format_ARGB32, true);
  if (qt.isNull()) return false;
  // Encoded in memory first: a file is touched only once its bytes exist,
  // and every byte that reaches it is checked (Qt's own save reports a
  // write that the disk refused as a success).
  const QString file = fromUtf8(path);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, QFileInfo(file).suffix().toLower().toLatin1());
  if (!writer.write(qt)) return false;
  buffer.close();
  return writeWholeFile(file, bytes);
}

} // namespace qz
