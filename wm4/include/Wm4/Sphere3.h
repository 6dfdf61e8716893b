#pragma once

#include <Wm4/Vector3.h>

namespace Wm4 {

/// The ball of the points within Radius of Center. A plain value; the default
/// sphere is the point at the origin.
template <typename Real> class Sphere3 {
public:
  Sphere3() = default;
  Sphere3(const Vector3<Real>& center, Real radius) : Center(center), Radius(radius) {}

  Vector3<Real> Center;
  Real Radius = Real(0);
};

using Sphere3f = Sphere3<float>;
using Sphere3d = Sphere3<double>;

} // namespace Wm4
