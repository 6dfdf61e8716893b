#pragma once

#include <qzSceneGraph/qzCoreImageDrivers.h>
#include <qzSceneGraph/qzTemplateManager.h>

namespace qz {

/// Compresses images through the driver of the target pixel format and
/// decompresses them through the driver of their current one.
class QZSCENEGRAPH_EXPORT qzImageCompressorManager
    : public qzTemplateManager<qzCoreImageCompressorDriver> {
public:
  qzImageCompressorManager();
  ~qzImageCompressorManager();

  bool compressImage(qzImage& image, qzImage::FormatMode mode) const;
  bool decompressImage(qzImage& image) const;
};

} // namespace qz
