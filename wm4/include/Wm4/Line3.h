#pragma once

#include <Wm4/Vector3.h>

namespace Wm4 {

/// The line Origin + t * Direction for every real t; Direction is expected to
/// be unit length by the distance and intersection queries. A plain value.
template <typename Real> class Line3 {
public:
  Line3() = default;
  Line3(const Vector3<Real>& origin, const Vector3<Real>& direction)
      : Origin(origin), Direction(direction) {}

  Vector3<Real> Origin;
  Vector3<Real> Direction;
};

using Line3f = Line3<float>;
using Line3d = Line3<double>;

} // namespace Wm4
