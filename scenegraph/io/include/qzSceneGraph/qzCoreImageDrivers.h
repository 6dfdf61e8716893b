#pragma once

#include <qzSceneGraph/qzCoreDriver.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <string>

namespace qz {

/// Image file drivers: loads name a device (null for a path) and an
/// extension, saves an extension.
class QZSCENEGRAPH_EXPORT qzCoreImageIODriver : public qzDeviceExtensionDriver {
public:
  ~qzCoreImageIODriver() override;

  /// name is the new image's name (the path when empty); mode the pixel
  /// format to convert to, or one past the last format to keep the file's
  /// own RGB or RGBA layout.
  virtual bool loadImage(qzPointer<qzImage>& image, const std::string& path, const std::string& name,
                         qzImage::FormatMode mode) const = 0;
  virtual bool saveImage(const qzImage& image, const std::string& path) const = 0;

protected:
  qzCoreImageIODriver();
};

/// Image compressors, chosen by pixel format: compression by the target
/// format, decompression by the image's current one.
using qzPixelFormatDriver = qzCoreDriver<qzImage::FormatMode, qzImage::FormatMode>;

class QZSCENEGRAPH_EXPORT qzCoreImageCompressorDriver : public qzPixelFormatDriver {
public:
  ~qzCoreImageCompressorDriver() override;

  virtual bool compressImage(qzImage& image, qzImage::FormatMode mode) const = 0;
  virtual bool decompressImage(qzImage& image) const = 0;

protected:
  qzCoreImageCompressorDriver();
};

} // namespace qz
