#pragma once

#include <Wm4/Intersector.h>
#include <Wm4/Ray3.h>
#include <Wm4/Triangle3.h>

namespace Wm4 {

/// Ray-triangle intersection, both faces counting. Find computes the hit
/// point origin + T * direction = B0 * V0 + B1 * V1 + B2 * V2. A ray parallel
/// to the triangle's plane (within ZERO_TOLERANCE) does not hit. Instantiated
/// for float and double.
///
/// The ray and triangle are referenced, not copied (see Intersector). Derived
/// queries that replace Find store their results in the protected fields.
template <typename Real> class IntrRay3Triangle3 : public Intersector<Real, Vector3<Real>> {
public:
  IntrRay3Triangle3(const Ray3<Real>& ray, const Triangle3<Real>& triangle)
      : mRay(&ray), mTriangle(&triangle) {}

  const Ray3<Real>& GetRay() const { return *mRay; }
  const Triangle3<Real>& GetTriangle() const { return *mTriangle; }

  bool Test() override;
  /// On a hit: intersection type IT_POINT, ray parameter and barycentrics set.
  /// On a miss: intersection type IT_EMPTY, the results left as they were.
  bool Find() override;

  /// Ray parameter of the last hit found (0 before any).
  Real GetRayT() const { return mRayT; }
  /// Barycentric coordinates of the last hit found (0 before any).
  Real GetTriB0() const { return mTriB0; }
  Real GetTriB1() const { return mTriB1; }
  Real GetTriB2() const { return mTriB2; }

protected:
  const Ray3<Real>* mRay;
  const Triangle3<Real>* mTriangle;
  Real mRayT = Real(0);
  Real mTriB0 = Real(0);
  Real mTriB1 = Real(0);
  Real mTriB2 = Real(0);
};

extern template class IntrRay3Triangle3<float>;
extern template class IntrRay3Triangle3<double>;

using IntrRay3Triangle3f = IntrRay3Triangle3<float>;
using IntrRay3Triangle3d = IntrRay3Triangle3<double>;

} // namespace Wm4
