#pragma once

// Single-bit flags that the mesh library's records carry in bit 0 of a
// float's bit pattern (a point's in-use mark, the distance field's triangle
// flags, the along-line inside mark, an estimated vertex-table sample).
// Arithmetic reads such floats as stored, flag bit included.

#include <cstdint>
#include <cstring>

namespace qz::meshlib {

inline bool hasFlagBit(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 1u) != 0;
}

/// value with bit 0 of its bit pattern replaced by flag.
inline float withFlagBit(float value, bool flag) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits = (bits & ~1u) | (flag ? 1u : 0u);
  std::memcpy(&value, &bits, sizeof bits);
  return value;
}

} // namespace qz::meshlib
