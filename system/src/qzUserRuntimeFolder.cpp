#include "qzUserRuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qz::impl {
namespace {

bool isPrivateFolder(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 077) != 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

bool ensurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return isPrivateFolder(path);
}

} // namespace

std::string qzUserRuntimeFolder::GetPathUtf8() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && isPrivateFolder(runtime)) {
    const std::string folder = std::string(runtime) + "/qzSystem";
    if (ensurePrivateFolder(folder)) return folder;
  }
  const std::string folder = "/tmp/qzSystem-" + std::to_string(getuid());
  if (ensurePrivateFolder(folder)) return folder;
  return std::string();
}

} // namespace qz::impl
