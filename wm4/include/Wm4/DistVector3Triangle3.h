#pragma once

#include <Wm4/Triangle3.h>

namespace Wm4 {

/// Distance from a point to a solid triangle, with the closest point of the
/// triangle and its barycentric coordinates. The point and the triangle are
/// referenced, not copied: they must outlive the query. Instantiated for
/// float and double.
template <typename Real> class DistVector3Triangle3 {
public:
  DistVector3Triangle3(const Vector3<Real>& vector, const Triangle3<Real>& triangle)
      : mVector(&vector), mTriangle(&triangle) {}

  Real Get();
  Real GetSquared();

  /// Of the last Get or GetSquared: the point itself, and the triangle's
  /// closest point with its barycentric coordinates.
  const Vector3<Real>& GetClosestPoint0() const { return mClosestPoint0; }
  const Vector3<Real>& GetClosestPoint1() const { return mClosestPoint1; }
  Real GetTriangleBary(int i) const { return mBary[i]; }

private:
  const Vector3<Real>* mVector;
  const Triangle3<Real>* mTriangle;
  Vector3<Real> mClosestPoint0;
  Vector3<Real> mClosestPoint1;
  Real mBary[3] = {Real(0), Real(0), Real(0)};
};

extern template class DistVector3Triangle3<float>;
extern template class DistVector3Triangle3<double>;

} // namespace Wm4
