#pragma once

// Every array of the renderer is 16-byte aligned and its allocation a
// multiple of 16 bytes, so that the stages load and store four words at a
// time without handling a tail.

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace sr::impl {

inline std::size_t roundedTo16(std::size_t bytes) { return (bytes + 15) & ~std::size_t(15); }

/// Null for 0 bytes or when the memory is short; free with `alignedFree`.
template <class T>
T* alignedAlloc(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  return static_cast<T*>(std::aligned_alloc(16, roundedTo16(bytes)));
}

inline void alignedFree(void* data) { std::free(data); }

/// Zero-fills `count` 32-bit words; a null array is skipped.
inline void zeroWords(void* data, std::size_t count) {
  if (data) std::memset(data, 0, count * 4);
}

} // namespace sr::impl
