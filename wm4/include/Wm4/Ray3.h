#pragma once

#include <Wm4/Vector3.h>

namespace Wm4 {

/// The half line Origin + t * Direction for t >= 0. The queries do not
/// require Direction to be unit length unless they say so. A plain value.
template <typename Real> class Ray3 {
public:
  Ray3() = default;
  Ray3(const Vector3<Real>& origin, const Vector3<Real>& direction)
      : Origin(origin), Direction(direction) {}

  Vector3<Real> Origin;
  Vector3<Real> Direction;
};

using Ray3f = Ray3<float>;
using Ray3d = Ray3<double>;

} // namespace Wm4
