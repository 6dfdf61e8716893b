#pragma once

// Morton (Z-order) codes of points on a cubic grid, shared by the point
// hull's face order and the linear hierarchy builders above this library:
// the cell of a scaled offset along one axis, and the spreading of a cell
// number to every third bit, so that the three axes' cells interleave with
// x lowest. Inline and header-only: nothing of it is in the library's face.
// Pure functions, any thread.

#include <concepts>
#include <cstdint>

namespace qz::impl {

/// Bits 0-9 of v moved to bits 0, 3, 6, ... 27; the higher bits are dropped.
constexpr std::uint32_t spreadBitsBy3(std::uint32_t v) {
  v &= 0x3FFu;
  v = (v | (v << 16)) & 0x030000FFu;
  v = (v | (v << 8)) & 0x0300F00Fu;
  v = (v | (v << 4)) & 0x030C30C3u;
  v = (v | (v << 2)) & 0x09249249u;
  return v;
}

/// Bits 0-20 of v moved to bits 0, 3, 6, ... 60; the higher bits are dropped.
constexpr std::uint64_t spreadBitsBy3(std::uint64_t v) {
  v &= 0x1FFFFFu;
  v = (v | (v << 32)) & 0x001F00000000FFFFull;
  v = (v | (v << 16)) & 0x001F0000FF0000FFull;
  v = (v | (v << 8)) & 0x100F00F00F00F00Full;
  v = (v | (v << 4)) & 0x10C30C30C30C30C3ull;
  v = (v | (v << 2)) & 0x1249249249249249ull;
  return v;
}

/// Cell (or bin) of an offset scaled to cell units on a grid of cells 0 to
/// last: its truncation, 0 for NaN and negative offsets, at most last (a
/// point on the grid's far side, or beyond it). Converting a NaN or an
/// out-of-range value to an integer is undefined, so those cases are decided
/// before the cast.
template <std::floating_point T> constexpr std::uint32_t gridCell(T scaled, std::uint32_t last) {
  if (!(scaled >= T(1))) return 0;
  if (scaled >= T(last)) return last;
  return std::uint32_t(scaled);
}

} // namespace qz::impl
