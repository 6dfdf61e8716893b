#pragma once

#include <Wm4/Vector2.h>

namespace Wm4 {

/// Oriented rectangle: the points Center + x0 * Axis[0] + x1 * Axis[1] with
/// |x_i| <= Extent[i]. The axes are expected to be orthonormal and the
/// extents not negative. A plain value; the default box is the point at the
/// origin with the coordinate axes.
template <typename Real> class Box2 {
public:
  Box2() : Axis{Vector2<Real>::UNIT_X, Vector2<Real>::UNIT_Y} {}
  Box2(const Vector2<Real>& center, const Vector2<Real>& axis0, const Vector2<Real>& axis1,
       Real extent0, Real extent1)
      : Center(center), Axis{axis0, axis1}, Extent{extent0, extent1} {}

  Vector2<Real> Center;
  Vector2<Real> Axis[2];
  Real Extent[2] = {Real(0), Real(0)};
};

using Box2f = Box2<float>;
using Box2d = Box2<double>;

} // namespace Wm4
