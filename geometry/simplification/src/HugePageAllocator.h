#pragma once

// The allocator of the collapse's large tables. A collapse reads a few
// records of a dozen tables at places spread over the whole mesh, so on a
// mesh of a million triangles nearly every read also misses the address
// translation cache: with 4 KiB pages the tables span some 60,000 pages.
// Tables of 4 MiB or more are therefore placed on 2 MiB boundaries and marked
// for transparent huge pages before they are first touched; the kernel
// backs them with huge pages where it can and with ordinary pages where it
// cannot, so the advice changes speed only. Smaller tables come from the
// ordinary allocator.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace SingleMeshSimplification {

template <typename T>
class HugePageAllocator {
public:
  using value_type = T;

  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLarge) return static_cast<T*>(::operator new(bytes));
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (!memory) throw std::bad_alloc();
    (void)::madvise(memory, rounded, MADV_HUGEPAGE);
    return static_cast<T*>(memory);
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kLarge)
      ::operator delete(p);
    else
      std::free(p);
  }

  friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) { return true; }

private:
  static constexpr std::size_t kHugePage = std::size_t(2) << 20;
  static constexpr std::size_t kLarge = std::size_t(4) << 20;
};

/// A flat table of the collapse.
template <typename T>
using tTable = std::vector<T, HugePageAllocator<T>>;

} // namespace SingleMeshSimplification
