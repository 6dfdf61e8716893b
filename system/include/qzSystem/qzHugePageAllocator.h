#pragma once

// Memory for large tables on transparent huge pages. A table of many
// megabytes filled for the first time takes one page fault (and one zeroing
// by the kernel) per 4 KiB page, and a table read at places spread over it
// misses the address translation cache at nearly every read. Blocks placed
// on 2 MiB boundaries and marked for transparent huge pages before they are
// first touched take one fault per 2 MiB; the kernel backs them with huge
// pages where it can and with ordinary pages where it cannot (huge pages
// off, memory fragmented), so the advice changes speed only.

#include <cstddef>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace qz {

inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

/// bytes rounded up to whole huge pages, on a huge-page boundary, marked for
/// transparent huge pages and not yet touched. The caller owns the block
/// and gives it back with freeOnHugePages. Throws std::bad_alloc when it
/// cannot be had. Any thread.
inline void* allocateOnHugePages(std::size_t bytes) {
  if (bytes > std::size_t(-1) - kHugePageBytes) throw std::bad_alloc();
  const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* memory = std::aligned_alloc(kHugePageBytes, rounded == 0 ? kHugePageBytes : rounded);
  if (!memory) throw std::bad_alloc();
  (void)::madvise(memory, rounded, MADV_HUGEPAGE);
  return memory;
}

inline void freeOnHugePages(void* block) noexcept { std::free(block); }

/// A standard allocator whose blocks of 4 MiB or more come from
/// allocateOnHugePages (at most one huge page rounded up, a quarter of the
/// smallest such block), smaller ones from operator new.
template <typename T> class qzHugePageAllocator {
public:
  using value_type = T;

  qzHugePageAllocator() = default;
  template <typename U> qzHugePageAllocator(const qzHugePageAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLarge) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(allocateOnHugePages(bytes));
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kLarge)
      ::operator delete(p);
    else
      freeOnHugePages(p);
  }

  friend bool operator==(const qzHugePageAllocator&, const qzHugePageAllocator&) { return true; }

private:
  static constexpr std::size_t kLarge = std::size_t(4) << 20;
};

} // namespace qz
