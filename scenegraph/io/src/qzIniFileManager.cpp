/*
 * Reads and writes INI sections through the driver found for the path's extension, with separate
 * lookups for loading and saving.
 */
#include <qzSceneGraph/qzIniFileManager.h>

#include "qzNoDriverOptions.h"

#include <qzSystem/qzDirUtils.h>

namespace qz {

qzIniFileManager::qzIniFileManager() = default;
qzIniFileManager::~qzIniFileManager() = default;

bool qzIniFileManager::readIniFile(qzCoreIniDriver::tSections& sections,
                                   const std::string& path) const {
  const qzCoreIniDriver* driver =
      getFirstLoadDriver(qzDirUtils::ExtractFileExtension(path), noDriverOptions());
  // A missing driver and a failed read both give false; without a driver, sections is left as it
  // was.
  return driver && driver->readIniFile(sections, path);
}

bool qzIniFileManager::saveIniFile(const qzCoreIniDriver::tSections& sections,
                                   const std::string& path) const {
  const qzCoreIniDriver* driver =
      getFirstSaveDriver(qzDirUtils::ExtractFileExtension(path), noDriverOptions());
  return driver && driver->saveIniFile(sections, path);
}

} // namespace qz
