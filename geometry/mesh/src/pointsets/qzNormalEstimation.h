#pragma once

// What the normal estimation fixes about its starting normals.

#include <cstdint>

namespace qz::meshlib {

/// Whether the unoriented sphere normal of point i starts reversed: a fixed
/// scatter of signs (bit 0 of s ^ (s >> 13), s = 0xBADFACE1 + i * 0xDEADBEEF
/// modulo 2^32), so that the orientation starts from no bias of the fits.
constexpr bool startsReversed(std::uint32_t i) {
  const std::uint32_t s = 0xBADFACE1u + i * 0xDEADBEEFu;
  return ((s ^ (s >> 13)) & 1u) != 0;
}

} // namespace qz::meshlib
