#pragma once

// The byte mixing behind every tDefaultHash form: each byte b becomes
// t = 0xBADFACE1 + b * 0xDEADBEEF; the first byte of a group opens it
// (h ^= t ^ (t >> 13)), each later one chains on (h ^= t ^ (((t >> 8) ^ h) >> 5)),
// and the group ends with h ^= h >> 5. All arithmetic is modulo 2^32.

#include <cstddef>
#include <cstdint>

namespace qz::meshlib {

/// Hash of count bytes read in groups of groupSize (count a multiple of it).
inline std::uint32_t hashByteGroups(const unsigned char* bytes, std::size_t count,
                                    std::size_t groupSize) {
  std::uint32_t h = 0;
  for (std::size_t group = 0; group < count; group += groupSize) {
    for (std::size_t k = 0; k < groupSize; ++k) {
      const std::uint32_t t = 0xBADFACE1u + std::uint32_t(bytes[group + k]) * 0xDEADBEEFu;
      h ^= k == 0 ? t ^ (t >> 13) : t ^ (((t >> 8) ^ h) >> 5);
    }
    h ^= h >> 5;
  }
  return h;
}

/// h modulo n (n > 0), by a 32-bit division whenever n fits 32 bits: a
/// 32-bit h is its own remainder by anything larger.
inline std::uint32_t reduceHash(std::uint32_t h, std::uint64_t n) {
  return n > 0xFFFFFFFFu ? h : h % std::uint32_t(n);
}

} // namespace qz::meshlib
