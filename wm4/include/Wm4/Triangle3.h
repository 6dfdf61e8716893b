#pragma once

#include <Wm4/Vector3.h>

namespace Wm4 {

/// Triangle V[0], V[1], V[2]; its front side is the one (V1 - V0) x (V2 - V0)
/// points to. A plain value.
template <typename Real> class Triangle3 {
public:
  Triangle3() = default;
  Triangle3(const Vector3<Real>& v0, const Vector3<Real>& v1, const Vector3<Real>& v2)
      : V{v0, v1, v2} {}
  explicit Triangle3(const Vector3<Real> vertices[3]) : V{vertices[0], vertices[1], vertices[2]} {}

  Vector3<Real> V[3];
};

using Triangle3f = Triangle3<float>;
using Triangle3d = Triangle3<double>;

} // namespace Wm4
