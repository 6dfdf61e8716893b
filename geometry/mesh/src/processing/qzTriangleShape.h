#pragma once

// The face normal and corner angles of one triangle, as the normal
// operations use them.

#include <qzMeshLib/SafeNormalize.h>

#include <Wm4/Vector3.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace qz::meshlib {

/// The unit normal of (p0, p1, p2) counter-clockwise; zero when degenerate.
inline Wm4::Vector3<float> faceNormal(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1,
                                      const Wm4::Vector3<float>& p2) {
  Wm4::Vector3<float> n = (p1 - p0).Cross(p2 - p0);
  SafeNormalize(n);
  return n;
}

/// The angles at p0, p1 and p2. A side of zero length gives a right angle at
/// both its ends; cosines are clamped, so slivers give 0 or pi, never NaN.
inline std::array<float, 3> cornerAngles(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1,
                                         const Wm4::Vector3<float>& p2) {
  Wm4::Vector3<float> u01 = p1 - p0, u12 = p2 - p1, u20 = p0 - p2;
  SafeNormalize(u01);
  SafeNormalize(u12);
  SafeNormalize(u20);
  const auto angle = [](float cosine) { return std::acos(std::clamp(cosine, -1.0f, 1.0f)); };
  return {angle(-u01.Dot(u20)), angle(-u01.Dot(u12)), angle(-u12.Dot(u20))};
}

} // namespace qz::meshlib
