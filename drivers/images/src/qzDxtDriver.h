#pragma once

#include <qzSceneGraph/qzCoreImageDrivers.h>

namespace qz {

/// DXT block compression of 8-bit RGB and RGBA images with libsquish: DXT1
/// blocks (8 bytes per 4x4 pixels) for IT_DXT1, DXT5 blocks (16 bytes) for
/// IT_DXT1_ALPHA and IT_DXT5, and back to IT_RGBA8888. Blocks follow the
/// image's stored rows (bottom first). The image's data and format are
/// replaced in place; the quantity stays the pixel count. Stateless: any
/// thread, each call touching only its image.
class qzDxtDriver : public qzCoreImageCompressorDriver {
public:
  qzDxtDriver();
  ~qzDxtDriver() override;

  /// 2 for IT_DXT1, IT_DXT1_ALPHA and IT_DXT5, else 0 (both directions).
  HandleRequestResult canLoad(const qzImage::FormatMode& format,
                              const qzVariant::qzVariantMapImpl& options) const override;
  HandleRequestResult canSave(const qzImage::FormatMode& format,
                              const qzVariant::qzVariantMapImpl& options) const override;

  /// An IT_RGB888 source is first widened to IT_RGBA8888 (alpha 255). False,
  /// image unchanged, for another target or source, or an image that does
  /// not hold its pixels.
  bool compressImage(qzImage& image, qzImage::FormatMode mode) const override;
  /// Needs a quantity of width x height pixels, the size of the RGBA result.
  /// False, image unchanged, otherwise or for a format without DXT blocks.
  bool decompressImage(qzImage& image) const override;

  /// One 8-byte DXT1 block into 16 RGBA pixels (64 bytes), row by row.
  static void DecompressBlockDXT1(const unsigned char* block, unsigned char* rgba);
  /// One 16-byte DXT5 block into 16 RGBA pixels (64 bytes), row by row.
  static void DecompressBlockDXT5(const unsigned char* block, unsigned char* rgba);
};

} // namespace qz
