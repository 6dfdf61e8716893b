#pragma once

// The byte form of boxes and vectors in the visibler files and records:
// native floats, packed.

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

#include <cstddef>
#include <cstring>

namespace ofVisibler::bytes {

constexpr std::size_t kBoxBytes = 60;

// Centre, the three axes, the three extents: fifteen floats.
inline void packBox(const Wm4::Box3<float>& box, char* out) {
  std::memcpy(out, static_cast<const float*>(box.Center), 12);
  for (int k = 0; k < 3; ++k) std::memcpy(out + 12 + 12 * k, static_cast<const float*>(box.Axis[k]), 12);
  std::memcpy(out + 48, box.Extent, 12);
}

inline void unpackBox(const char* in, Wm4::Box3<float>& box) {
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&box.Center[i], in + 4 * i, 4);
    for (int k = 0; k < 3; ++k) std::memcpy(&box.Axis[k][i], in + 12 + 12 * k + 4 * i, 4);
    std::memcpy(&box.Extent[i], in + 48 + 4 * i, 4);
  }
}

inline void readVector(const char* in, Wm4::Vector3<float>& v) {
  for (int i = 0; i < 3; ++i) std::memcpy(&v[i], in + 4 * i, 4);
}

} // namespace ofVisibler::bytes
