// The process's operator new and delete, counting while a HeapPeak
// measurement runs; otherwise plain malloc and free.

#include "HeapPeak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gCounting{false};
// Signed, because freeing blocks handed out before the start can take the count below zero.
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};

void* allocate(std::size_t size) {
  // malloc(0) may return null, which the next line would take for a failure, while operator new
  // must return a non-null pointer.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (gCounting.load(std::memory_order_relaxed)) {
    // fetch_add returns the count before the addition, so the size is added once more: 100 live
    // bytes and a block of 32 give 132. The usable size is counted because release can find it
    // from the pointer alone.
    const std::int64_t live =
        gLive.fetch_add(std::int64_t(malloc_usable_size(block)), std::memory_order_relaxed) +
        std::int64_t(malloc_usable_size(block));
    std::int64_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a count at
    // least as high.
    while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
  }
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  if (gCounting.load(std::memory_order_relaxed))
    gLive.fetch_sub(std::int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace simplificationbench {

void HeapPeak::start() {
  // Both counters are reset before counting is switched on, so the first counted block starts from
  // 0.
  gLive.store(0);
  gPeak.store(0);
  gCounting.store(true);
}

std::int64_t HeapPeak::stop() {
  gCounting.store(false);
  return gPeak.load();
}

} // namespace simplificationbench
