#pragma once

#include <Wm4/Vector2.h>

namespace Wm4 {

/// The line Origin + t * Direction in the plane for every real t; Direction
/// is expected to be unit length by the intersection queries. A plain value.
template <typename Real> class Line2 {
public:
  Line2() = default;
  Line2(const Vector2<Real>& origin, const Vector2<Real>& direction) : Origin(origin), Direction(direction) {}

  Vector2<Real> Origin;
  Vector2<Real> Direction;
};

using Line2f = Line2<float>;
using Line2d = Line2<double>;

} // namespace Wm4
