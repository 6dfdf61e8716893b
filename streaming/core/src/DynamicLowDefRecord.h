#pragma once

// The group record shared by the byte form and the file.

#include <LiveGenCore/DynamicLowDefBox.h>

#include <cstdint>
#include <cstring>

namespace of::DynamicLowDef {

// The 46-byte record: centre, third extent, the two scaled axes, the word,
// the material id, little-endian without padding.
inline void packRecord(const Box& box, std::uint32_t word, std::uint16_t material, char* out) {
  std::memcpy(out, static_cast<const float*>(box.mCenter), 12);
  std::memcpy(out + 12, &box.mExtent2, 4);
  std::memcpy(out + 16, static_cast<const float*>(box.mScaledAxis0), 12);
  std::memcpy(out + 28, static_cast<const float*>(box.mScaledAxis1), 12);
  std::memcpy(out + 40, &word, 4);
  std::memcpy(out + 44, &material, 2);
}

inline void unpackRecord(const char* in, Box& box, std::uint32_t& word, std::uint16_t& material) {
  for (int k = 0; k < 3; ++k) {
    std::memcpy(&box.mCenter[k], in + 4 * k, 4);
    std::memcpy(&box.mScaledAxis0[k], in + 16 + 4 * k, 4);
    std::memcpy(&box.mScaledAxis1[k], in + 28 + 4 * k, 4);
  }
  std::memcpy(&box.mExtent2, in + 12, 4);
  std::memcpy(&word, in + 40, 4);
  std::memcpy(&material, in + 44, 2);
}

} // namespace of::DynamicLowDef
