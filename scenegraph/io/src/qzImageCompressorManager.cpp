/*
 * Chooses a compressor driver by image format: compression looks up the wanted target format as a
 * save request, decompression the image's current format as a load request. With no matching
 * driver the call returns false and leaves the image alone.
 */
#include <qzSceneGraph/qzImageCompressorManager.h>

#include "qzNoDriverOptions.h"

namespace qz {

qzImageCompressorManager::qzImageCompressorManager() = default;
qzImageCompressorManager::~qzImageCompressorManager() = default;

bool qzImageCompressorManager::compressImage(qzImage& image, qzImage::FormatMode mode) const {
  const qzCoreImageCompressorDriver* driver = getFirstSaveDriver(mode, noDriverOptions());
  return driver && driver->compressImage(image, mode);
}

bool qzImageCompressorManager::decompressImage(qzImage& image) const {
  const qzCoreImageCompressorDriver* driver =
      getFirstLoadDriver(image.GetFormat(), noDriverOptions());
  return driver && driver->decompressImage(image);
}

} // namespace qz
