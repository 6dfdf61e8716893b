#pragma once

#include <Wm4/Vector3.h>

namespace Wm4 {

/// The plane of the points X with Normal . X = Constant. The normal is not
/// required to be unit length, but distances are true distances only when it
/// is. A plain value; the default plane has a zero normal and constant 0.
template <typename Real> class Plane3 {
public:
  Plane3() = default;
  Plane3(const Vector3<Real>& normal, Real constant) : Normal(normal), Constant(constant) {}
  /// The plane with this normal through point.
  Plane3(const Vector3<Real>& normal, const Vector3<Real>& point)
      : Normal(normal), Constant(normal.Dot(point)) {}
  /// The plane through three points; the unit normal is (p1 - p0) x (p2 - p0)
  /// normalised (zero for collinear points).
  Plane3(const Vector3<Real>& p0, const Vector3<Real>& p1, const Vector3<Real>& p2)
      : Normal((p1 - p0).UnitCross(p2 - p0)), Constant(Normal.Dot(p0)) {}

  /// Normal . point - Constant: positive on the side the normal points to.
  Real DistanceTo(const Vector3<Real>& point) const { return Normal.Dot(point) - Constant; }
  /// +1, -1 or 0 by the sign of DistanceTo.
  int WhichSide(const Vector3<Real>& point) const {
    const Real distance = DistanceTo(point);
    return distance > Real(0) ? 1 : (distance < Real(0) ? -1 : 0);
  }

  Vector3<Real> Normal;
  Real Constant = Real(0);
};

using Plane3f = Plane3<float>;
using Plane3d = Plane3<double>;

} // namespace Wm4
