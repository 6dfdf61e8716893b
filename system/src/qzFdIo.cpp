#include "qzFdIo.h"

#include <unistd.h>

#include <cerrno>

namespace qz::impl {

bool WriteAll(int fd, const void* data, std::size_t length) {
  iovec part{const_cast<void*>(data), length};
  return WriteAllV(fd, &part, 1);
}

bool WriteAllV(int fd, iovec* parts, int count) {
  while (count > 0 && parts->iov_len == 0) {
    ++parts;
    --count;
  }
  while (count > 0) {
    const ssize_t written = writev(fd, parts, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO; // nothing taken although bytes are left: never loop on it
      return false;
    }
    std::size_t done = static_cast<std::size_t>(written);
    while (count > 0 && done >= parts->iov_len) {
      done -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + done;
      parts->iov_len -= done;
    }
  }
  return true;
}

bool WriteAllAt(int fd, const void* data, std::size_t length, off_t offset) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = pwrite(fd, bytes, length, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

bool AppendWholeV(int fd, iovec* parts, int count, off_t sizeBefore) {
  if (WriteAllV(fd, parts, count)) return true;
  const int saved = errno;
  // Cutting a file shorter takes no room, so this works on a full disk too;
  // on a device or a pipe it fails and nothing was kept anyway.
  while (ftruncate(fd, sizeBefore) != 0 && errno == EINTR) {
  }
  errno = saved;
  return false;
}

} // namespace qz::impl
