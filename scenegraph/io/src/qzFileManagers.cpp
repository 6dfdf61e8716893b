/*
 * Forwards text, INI and material requests to registered drivers. Text requests carry no extension
 * and go through the candidates until one succeeds; INI and material requests pick one driver by
 * the path's extension and return its result, with no second try.
 */
#include "qzNoDriverOptions.h"

#include <qzSceneGraph/qzIniFileManager.h>
#include <qzSceneGraph/qzMaterialManager.h>
#include <qzSceneGraph/qzTextFileManager.h>

#include <qzSystem/qzDirUtils.h>

namespace qz {

qzTextFileManager::qzTextFileManager() = default;
qzTextFileManager::~qzTextFileManager() = default;

bool qzTextFileManager::readTextFile(std::string& text, const std::string& path) const {
  tDrivers candidates;
  getLoadDrivers(std::string(), candidates, true);
  // Candidates are tried from the back of the list, and the first success ends the search.
  for (auto at = candidates.rbegin(); at != candidates.rend(); ++at)
    if ((*at)->readTextFile(text, path)) return true;
  qzLogObject(WARNING, nullptr, qzLog::editPtr()) << "File cannot be opened : " << path;
  // A driver that fails midway can leave the rows it had read in text, so the caller gets an empty
  // string instead.
  text.clear();
  return false;
}

bool qzTextFileManager::saveTextFile(const std::string& text, const std::string& path) const {
  tDrivers candidates;
  getSaveDrivers(std::string(), candidates, true);
  for (auto at = candidates.rbegin(); at != candidates.rend(); ++at)
    if ((*at)->saveTextFile(text, path)) return true;
  return false;
}

qzIniFileManager::qzIniFileManager() = default;
qzIniFileManager::~qzIniFileManager() = default;

bool qzIniFileManager::readIniFile(qzCoreIniDriver::tSections& sections, const std::string& path) const {
  const qzCoreIniDriver* driver = getFirstLoadDriver(qzDirUtils::ExtractFileExtension(path), noDriverOptions());
  // False covers both no driver for the extension and a driver that could not read.
  return driver && driver->readIniFile(sections, path);
}

bool qzIniFileManager::saveIniFile(const qzCoreIniDriver::tSections& sections, const std::string& path) const {
  const qzCoreIniDriver* driver = getFirstSaveDriver(qzDirUtils::ExtractFileExtension(path), noDriverOptions());
  return driver && driver->saveIniFile(sections, path);
}

qzMaterialManager::qzMaterialManager() = default;
qzMaterialManager::~qzMaterialManager() = default;

bool qzMaterialManager::parseMaterialInfo(qzMaterialInfo* info, const std::string& path) const {
  const qzCoreMaterialDriver* driver = getFirstLoadDriver(qzDirUtils::ExtractFileExtension(path), noDriverOptions());
  return driver && driver->parseMaterialInfo(info, path);
}

} // namespace qz
