#pragma once

// Population counts of 64-bit words for the bit sets. The build targets the
// x86-64 baseline, which has no population-count instruction, so the word
// loops are also compiled for the processors that have one and the right
// loop is picked once, at the first call.

#include <cstddef>
#include <cstdint>

namespace qzBitCount {

/// The set bits of one word (the parallel bit count: pairs, nibbles, bytes,
/// then the byte sums gathered by one multiplication).
inline std::uint32_t countWord(std::uint64_t w) {
  w = w - ((w >> 1) & 0x5555555555555555ull);
  w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
  w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return std::uint32_t((w * 0x0101010101010101ull) >> 56);
}

/// The set bits of words[0 .. count - 1]; words may be null when count is 0.
std::uint64_t countWords(const std::uint64_t* words, std::size_t count);

} // namespace qzBitCount
