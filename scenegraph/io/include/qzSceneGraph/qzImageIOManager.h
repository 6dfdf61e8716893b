#pragma once

#include <qzSceneGraph/qzCoreImageDrivers.h>
#include <qzSceneGraph/qzTemplateManager.h>

namespace qz {

/// Loads and saves image files through the driver chosen by the path's
/// extension; false when no driver answers.
class QZSCENEGRAPH_EXPORT qzImageIOManager : public qzTemplateManager<qzCoreImageIODriver> {
public:
  qzImageIOManager();
  ~qzImageIOManager();

  bool loadImage(qzPointer<qzImage>& image, const std::string& path, const std::string& name,
                 qzImage::FormatMode mode) const;
  bool saveImage(const qzImage& image, const std::string& path) const;
};

} // namespace qz
