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

/// The size of the open file, 0 for a bad handle or a failed stat.
inline std::uint64_t fileSize(int handle) {
  struct stat info {};
  return handle >= 0 && ::fstat(handle, &info) == 0 ? std::uint64_t(info.st_size) : 0;
}

/// Reads exactly size bytes at offset, retrying after signals; false at
/// the end of the file or on an error.
inline bool preadAll(int handle, char* data, std::uint64_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(handle, data, std::size_t(std::min<std::uint64_t>(size, 1u << 30)), off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= std::uint64_t(got);
    offset += std::uint64_t(got);
  }
  return true;
}

} // namespace of::impl
