#pragma once

// What the parts of the motion analysis share: the perpendicular basis of a
// direction, the size of the great circles searched, conversions.

#include <Wm4/Vector3.h>

#include <cmath>
#include <cstddef>

constexpr double kMotionTwoPi = 6.283185307179586;

/// The basis of the plane perpendicular to a unit direction d used
/// everywhere in the motion analysis: u along h - (h.d) d, h the x axis when
/// |d.y| > |d.x| and the y axis otherwise, and v = d x u. Results (the great
/// circles searched, the rings of the display meshes) depend on this choice.
template <typename Real>
void qzPerpendicularBasis(const Wm4::Vector3<Real>& d, Wm4::Vector3<Real>& u, Wm4::Vector3<Real>& v) {
  const Wm4::Vector3<Real> h = std::fabs(d[1]) > std::fabs(d[0]) ? Wm4::Vector3<Real>(1, 0, 0)
                                                                  : Wm4::Vector3<Real>(0, 1, 0);
  u = h - h.Dot(d) * d;
  u.Normalize();
  v = d.Cross(u);
}

/// The number of directions on a great circle searched after a search over
/// n direction samples: as dense as the samples (1687 for 906,015).
inline unsigned int qzGreatCircleCount(std::size_t n) {
  return unsigned(kMotionTwoPi * std::sqrt(double(n) / (2.0 * kMotionTwoPi)));
}

inline Wm4::Vector3<double> qzToDouble(const Wm4::Vector3<float>& v) {
  return Wm4::Vector3<double>(double(v[0]), double(v[1]), double(v[2]));
}
