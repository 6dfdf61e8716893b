#pragma once

#include <Wm4/Vector3.h>

namespace Wm4 {

/// Oriented box: the points Center + sum of x_i * Axis[i] with |x_i| <=
/// Extent[i]. The axes are expected to be orthonormal and the extents not
/// negative. A plain value; the default box is the point at the origin with
/// the coordinate axes.
template <typename Real> class Box3 {
public:
  Box3() : Axis{Vector3<Real>::UNIT_X, Vector3<Real>::UNIT_Y, Vector3<Real>::UNIT_Z} {}
  Box3(const Vector3<Real>& center, const Vector3<Real>& axis0, const Vector3<Real>& axis1,
       const Vector3<Real>& axis2, Real extent0, Real extent1, Real extent2)
      : Center(center), Axis{axis0, axis1, axis2}, Extent{extent0, extent1, extent2} {}
  Box3(const Vector3<Real>& center, const Vector3<Real> axis[3], const Real extent[3])
      : Box3(center, axis[0], axis[1], axis[2], extent[0], extent[1], extent[2]) {}

  Vector3<Real> Center;
  Vector3<Real> Axis[3];
  Real Extent[3] = {Real(0), Real(0), Real(0)};
};

using Box3f = Box3<float>;
using Box3d = Box3<double>;

} // namespace Wm4
