/*
 * Loads and saves images through the driver chosen by the path's extension, and returns false when
 * none matches or the driver fails.
 */
#include <qzSceneGraph/qzImageIOManager.h>

#include "qzNoDriverOptions.h"

#include <qzSystem/qzDirUtils.h>

namespace qz {

qzImageIOManager::qzImageIOManager() = default;
qzImageIOManager::~qzImageIOManager() = default;

bool qzImageIOManager::loadImage(qzPointer<qzImage>& image, const std::string& path,
                                 const std::string& name, qzImage::FormatMode mode) const {
  // The null device leaves the lookup only the extension to go by. The requested mode reaches the
  // driver but plays no part in choosing it.
  const qzCoreImageIODriver* driver = getFirstLoadDriver(
      qzDeviceExtensionRequest(nullptr, qzDirUtils::ExtractFileExtension(path)), noDriverOptions());
  return driver && driver->loadImage(image, path, name, mode);
}

bool qzImageIOManager::saveImage(const qzImage& image, const std::string& path) const {
  const qzCoreImageIODriver* driver =
      getFirstSaveDriver(qzDirUtils::ExtractFileExtension(path), noDriverOptions());
  return driver && driver->saveImage(image, path);
}

} // namespace qz
