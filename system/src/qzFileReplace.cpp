#include "qzFileReplace.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qz::impl {

bool ReplaceBeside(const std::string& target, const std::function<bool(int fd)>& fill) {
  if (target.empty()) {
    errno = ENOENT;
    return false;
  }
  // A native path: only "/" separates, a backslash is part of a name.
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string()
                                                        : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // "." before and ".XXXXXX" after: a name near the length limit is cut.
  constexpr std::size_t kAdded = sizeof(".XXXXXX");
  if (name.size() > NAME_MAX - kAdded) name.resize(NAME_MAX - kAdded);
  std::string temporary = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fill(fd);
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
  if (ok) saved = errno;
  ::unlink(temporary.c_str());
  errno = saved;
  return false;
}

bool RewriteInPlace(int fd, off_t newSize, const tWriteRange& writeRange) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return false;
  }
  const off_t oldSize = info.st_size;
  if (newSize > oldSize && (!writeRange(fd, oldSize, newSize) || ::fdatasync(fd) != 0)) {
    const int saved = errno;
    while (::ftruncate(fd, oldSize) != 0 && errno == EINTR) {
    }
    errno = saved;
    return false;
  }
  return writeRange(fd, 0, std::min(oldSize, newSize)) && ::ftruncate(fd, newSize) == 0 &&
         ::fsync(fd) == 0;
}

} // namespace qz::impl
