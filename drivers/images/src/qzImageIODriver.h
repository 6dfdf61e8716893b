#pragma once

#include <qzSceneGraph/qzCoreImageDrivers.h>

#include <string>

namespace qz {

/// JPEG, PNG and TIFF files ("jpg", "jpeg", "png", "tiff") through Qt's
/// image readers and writers. Loaded images are IT_RGB888 or IT_RGBA8888,
/// rows bottom first as the scene graph keeps them; saved ones are written
/// top row first as the files keep them. Messages go to the standard error
/// stream. Stateless: any thread, as far as Qt's image plug-ins allow.
class qzImageIODriver : public qzCoreImageIODriver {
public:
  qzImageIODriver();
  ~qzImageIODriver() override;

  /// 2 for the four extensions (lower case, as the manager gives them), else 0.
  HandleRequestResult canLoad(const qzDeviceExtensionRequest& request,
                              const qzVariant::qzVariantMapImpl& options) const override;
  HandleRequestResult canSave(const std::string& extension,
                              const qzVariant::qzVariantMapImpl& options) const override;

  /// mode IT_RGB888 or IT_RGBA8888 converts to that format; IT_QUANTITY keeps
  /// the file's layout (32-bit files give RGBA, the others RGB). Images of
  /// more than 2^28 pixels are refused before they are decoded. On failure
  /// the image slot is left as it was.
  bool loadImage(qzPointer<qzImage>& image, const std::string& path, const std::string& name,
                 qzImage::FormatMode mode) const override;
  /// IT_RGB888, IT_RGBA8888 and the two 8-bit grey formats, in the file
  /// format that the extension names; false when encoding or writing fails
  /// (the file stays as it was when encoding fails).
  bool saveImage(const qzImage& image, const std::string& path) const override;
};

} // namespace qz
