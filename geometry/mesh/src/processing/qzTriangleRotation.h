#pragma once

#include <array>
#include <cstdint>

namespace qz::meshlib {

/// The triangle's corners turned, keeping their cyclic order, to start with
/// the smallest index; among equal smallest indices the earliest wins.
inline std::array<std::uint32_t, 3> rotatedToSmallest(const std::uint32_t* c) {
  int first = 0;
  if (c[1] < c[first]) first = 1;
  if (c[2] < c[first]) first = 2;
  return {c[first], c[(first + 1) % 3], c[(first + 2) % 3]};
}

} // namespace qz::meshlib
