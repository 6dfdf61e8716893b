/*
 * Derives the lock file path that qzMutexSystem and qzLog share for one name.
 */
#include "qzMutexSystemFile.h"

#include <qzSystem/qzStringUtils.h>

#include "qzForwardSlashes.h"
#include "qzNameHash.h"
#include "qzUserRuntimeFolder.h"

namespace qz::impl {

std::string SystemMutexLockFilePath(const std::string& name) {
  const std::string folder = qzUserRuntimeFolder::GetPathUtf8();
  // The empty path leaves qzMutexSystem without a lock, so its lock() returns false.
  if (folder.empty()) return std::string();
  return folder + "/mutex-" + qzStringUtils::ToHex(HashName(ForwardSlashes(name)), 16) + ".lock";
}

} // namespace qz::impl
