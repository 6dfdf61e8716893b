#pragma once

#include <qzSceneGraph/qzCoreImageDrivers.h>

namespace qz {

/// Keeps an image as a complete JPEG (IT_JPG) or PNG (IT_PNG) file in its
/// own data, encoded and decoded in memory through Qt. The quantity is the
/// byte count while encoded, the pixel count once decoded. Stateless: any
/// thread, each call touching only its image.
class qzImgCompressorDriver : public qzCoreImageCompressorDriver {
public:
  qzImgCompressorDriver();
  ~qzImgCompressorDriver() override;

  /// 2 for IT_JPG and IT_PNG, else 0 (both directions).
  HandleRequestResult canLoad(const qzImage::FormatMode& format,
                              const qzVariant::qzVariantMapImpl& options) const override;
  HandleRequestResult canSave(const qzImage::FormatMode& format,
                              const qzVariant::qzVariantMapImpl& options) const override;

  /// IT_RGB888 or IT_RGBA8888 (alpha kept by PNG only) to IT_JPG or IT_PNG
  /// at Qt's default quality. Another source prints "qzImgCompressorDriver::
  /// compressImage image format is not valid" on the standard output; any
  /// failure leaves the image unchanged and answers false.
  bool compressImage(qzImage& image, qzImage::FormatMode mode) const override;
  /// IT_JPG to IT_RGB888, IT_PNG to IT_RGBA8888. The encoded picture must
  /// declare the image's own width and height (checked before it is
  /// decoded); false, image unchanged, otherwise.
  bool decompressImage(qzImage& image) const override;
};

} // namespace qz
