#pragma once

// The tests' reader of ".jpg" files for the image I/O manager, over
// stb_image, until an image library of the system brings its own driver. It
// keeps the file's RGB layout (three 8-bit channels).

#include <qzSceneGraph/qzCoreImageDrivers.h>

namespace qztest {

class JpegImageDriver : public qz::qzCoreImageIODriver {
public:
  HandleRequestResult canLoad(const qz::qzDeviceExtensionRequest& request,
                              const qz::qzVariant::qzVariantMapImpl& options) const override;
  HandleRequestResult canSave(const std::string& extension,
                              const qz::qzVariant::qzVariantMapImpl& options) const override;
  bool loadImage(qz::qzPointer<qz::qzImage>& image, const std::string& path, const std::string& name,
                 qz::qzImage::FormatMode mode) const override;
  bool saveImage(const qz::qzImage& image, const std::string& path) const override;
};

} // namespace qztest
