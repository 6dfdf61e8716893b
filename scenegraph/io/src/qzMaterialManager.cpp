/*
 * Has a material file parsed into the given info by the driver that matches the path's extension;
 * false means no driver or a failed parse.
 */
#include <qzSceneGraph/qzMaterialManager.h>

#include "qzNoDriverOptions.h"

#include <qzSystem/qzDirUtils.h>

namespace qz {

qzMaterialManager::qzMaterialManager() = default;
qzMaterialManager::~qzMaterialManager() = default;

bool qzMaterialManager::parseMaterialInfo(qzMaterialInfo* info, const std::string& path) const {
  const qzCoreMaterialDriver* driver =
      getFirstLoadDriver(qzDirUtils::ExtractFileExtension(path), noDriverOptions());
  return driver && driver->parseMaterialInfo(info, path);
}

} // namespace qz
