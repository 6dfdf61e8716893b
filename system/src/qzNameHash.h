#pragma once

#include <cstdint>
#include <string_view>

namespace qz::impl {

// 64-bit FNV-1a of a name, for file names in the per-user runtime folder
// (named mutexes, long pipe names). Every process that meets at such a file
// computes it, so it must not depend on the build or the run. Names come
// from the user's own programs: a collision is accidental and only makes two
// rendezvous points one.
inline std::uint64_t HashName(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : name) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

} // namespace qz::impl
