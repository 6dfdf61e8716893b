/*
 * Gives an open regular file new contents in place, writing the part past the old end before the
 * part that overlaps it.
 */
#include "qzFileRewrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qz::impl {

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
    // The cut can itself change errno, so the caller gets the one saved from the failed write or
    // sync.
    while (::ftruncate(fd, oldSize) != 0 && errno == EINTR) {
    }
    errno = saved;
    return false;
  }
  return writeRange(fd, 0, std::min(oldSize, newSize)) && ::ftruncate(fd, newSize) == 0 &&
         ::fsync(fd) == 0;
}

} // namespace qz::impl
