#pragma once

// Asking the memory for a small record ahead of its use. Pure functions.

#include <cstddef>

namespace qz::meshlib {

/// Asks for the cache lines of the `bytes` (at least 1) from `first`: its
/// first and last line, which differ for a record that straddles two (a
/// 12-byte record one time in eight).
inline void prefetchSpan(const void* first, std::size_t bytes) {
  const char* const at = static_cast<const char*>(first);
  __builtin_prefetch(at);
  __builtin_prefetch(at + bytes - 1);
}

} // namespace qz::meshlib
