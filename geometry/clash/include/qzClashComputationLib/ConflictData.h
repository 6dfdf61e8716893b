#pragma once

#include <Wm4/Vector3.h>

#include <cstdint>

namespace clash {

/// One pair of instances whose surfaces come closer than the clearance: the
/// group A instance, the group B instance, the smallest triangle distance
/// found (0 for touching or intersecting triangles) and the two surface
/// points at that distance, in world coordinates. A plain value.
struct ConflictData {
  std::uint32_t instanceA = 0;
  std::uint32_t instanceB = 0;
  float distance = 0.0f;
  Wm4::Vector3<float> pointA = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  Wm4::Vector3<float> pointB = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
};

} // namespace clash
