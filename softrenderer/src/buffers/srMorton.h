#pragma once

// Morton (Z-order) codes of pixels and hierarchy cells inside one tile:
// x takes the even bits, y the odd ones, both below 256.

#include <cstdint>

namespace sr::impl {

inline std::uint32_t spreadBits8(std::uint32_t v) {
  v &= 0xFF;
  v = (v | (v << 4)) & 0x0F0F;
  v = (v | (v << 2)) & 0x3333;
  v = (v | (v << 1)) & 0x5555;
  return v;
}

inline std::uint32_t compactBits8(std::uint32_t v) {
  v &= 0x5555;
  v = (v | (v >> 1)) & 0x3333;
  v = (v | (v >> 2)) & 0x0F0F;
  v = (v | (v >> 4)) & 0x00FF;
  return v;
}

inline std::uint32_t mortonEncode(std::uint32_t x, std::uint32_t y) {
  return spreadBits8(x) | (spreadBits8(y) << 1);
}

inline void mortonDecode(std::uint32_t code, std::uint32_t& x, std::uint32_t& y) {
  x = compactBits8(code);
  y = compactBits8(code >> 1);
}

} // namespace sr::impl
