#pragma once

// The pack header and its readers read the pack files through these, and
// the retriever its cached copies.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace of::impl {

/// The size of the open file into size; false, with errno saying why, for
/// a bad handle or a failed stat (size is then left alone). A size of 0 is
/// an empty file, never a failure.
inline bool fileSize(int handle, std::uint64_t& size) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return false;
  size = std::uint64_t(info.st_size);
  return true;
}

/// Reads exactly size bytes at offset, retrying after signals; false when
/// the file ends first (errno is then 0) or on an error (errno says why).
inline bool preadAll(int handle, char* data, std::uint64_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(handle, data, std::size_t(std::min<std::uint64_t>(size, 1u << 30)), off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = 0;
    if (got <= 0) return false;
    data += got;
    size -= std::uint64_t(got);
    offset += std::uint64_t(got);
  }
  return true;
}

} // namespace of::impl
