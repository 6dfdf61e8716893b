#pragma once

#include <Wm4/Vector3.h>

namespace Wm4 {

/// The segment Origin + t * Direction for |t| <= Extent: Origin is the centre,
/// Direction a unit vector and Extent half the length. A plain value.
template <typename Real> class Segment3 {
public:
  Segment3() = default;
  Segment3(const Vector3<Real>& origin, const Vector3<Real>& direction, Real extent)
      : Origin(origin), Direction(direction), Extent(extent) {}

  /// Origin + Extent * Direction.
  Vector3<Real> GetPosEnd() const { return Origin + Direction * Extent; }
  /// Origin - Extent * Direction.
  Vector3<Real> GetNegEnd() const { return Origin - Direction * Extent; }

  Vector3<Real> Origin;
  Vector3<Real> Direction;
  Real Extent = Real(0);
};

using Segment3f = Segment3<float>;
using Segment3d = Segment3<double>;

} // namespace Wm4
