/*
 * Reads and writes text files by offering the path to the candidate drivers, from the last in the
 * list to the first, until one succeeds; only a failed read logs a warning.
 */
#include <qzSceneGraph/qzTextFileManager.h>

#include <qzSystem/qzLogObject.h>

namespace qz {

qzTextFileManager::qzTextFileManager() = default;
qzTextFileManager::~qzTextFileManager() = default;

bool qzTextFileManager::readTextFile(std::string& text, const std::string& path) const {
  tDrivers candidates;
  getLoadDrivers(std::string(), candidates, true);
  for (auto at = candidates.rbegin(); at != candidates.rend(); ++at)
    if ((*at)->readTextFile(text, path)) return true;
  qzLogObject(WARNING, nullptr, qzLog::editPtr()) << "File cannot be opened : " << path;
  // Whatever a failing driver left in text must not reach the caller.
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

} // namespace qz
