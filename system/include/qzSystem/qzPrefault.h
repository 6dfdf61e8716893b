#pragma once

// Pages of a block that is about to be written from start to end, made
// present in one call. Memory fresh from the system takes one page fault per
// 4 KiB page on its first write; asking the kernel for the whole run at once
// spares the fault entry and exit of each page, which is a large part of
// filling a big buffer that is produced faster than memory is written (an
// inflated or decoded array). Contents are kept; only whole pages inside the
// block are touched, so memory around it is left alone.

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace qz {

/// The whole pages inside a block: where the first starts and how many
/// bytes they span (0 when no page lies wholly inside).
struct qzPageRun {
  char* begin;
  std::size_t bytes;
};

inline qzPageRun wholePagesIn(void* block, std::size_t bytes) noexcept {
  static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
  return {reinterpret_cast<char*>(first), end > first ? std::size_t(end - first) : 0};
}

/// Speed only: on a kernel without the request, or when it fails, the pages
/// fault in as they are written. Callers keep the run to what they write
/// next, so that a count read from outside maps no more than the data fills.
/// Any thread.
inline void prefaultForWriting(void* block, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  const qzPageRun run = wholePagesIn(block, bytes);
  if (run.bytes > 0) (void)::madvise(run.begin, run.bytes, MADV_POPULATE_WRITE);
#else
  (void)block, (void)bytes;
#endif
}

} // namespace qz
