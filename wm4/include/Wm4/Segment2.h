#pragma once

#include <Wm4/Vector2.h>

namespace Wm4 {

/// The segment Origin + t * Direction for |t| <= Extent in the plane: Origin
/// is the centre, Direction a unit vector and Extent half the length. A
/// plain value.
template <typename Real> class Segment2 {
public:
  Segment2() = default;
  Segment2(const Vector2<Real>& origin, const Vector2<Real>& direction, Real extent)
      : Origin(origin), Direction(direction), Extent(extent) {}

  /// Origin + Extent * Direction.
  Vector2<Real> GetPosEnd() const { return Origin + Direction * Extent; }
  /// Origin - Extent * Direction.
  Vector2<Real> GetNegEnd() const { return Origin - Direction * Extent; }

  Vector2<Real> Origin;
  Vector2<Real> Direction;
  Real Extent = Real(0);
};

using Segment2f = Segment2<float>;
using Segment2d = Segment2<double>;

} // namespace Wm4
