#pragma once

#include <Wm4/Intersector.h>
#include <Wm4/Triangle3.h>

namespace Wm4 {

/// Whether two triangles share a point (separating axes), at rest or moving
/// with constant velocities over the time span 0 to tmax. The Find forms
/// also compute the contact set: up to six points (a point, a segment or a
/// convex polygon), and for the moving forms the first contact time. The
/// triangles are referenced, not copied (see Intersector).
template <typename Real> class IntrTriangle3Triangle3 : public Intersector<Real, Vector3<Real>> {
public:
  IntrTriangle3Triangle3(const Triangle3<Real>& triangle0, const Triangle3<Real>& triangle1)
      : mTriangle0(&triangle0), mTriangle1(&triangle1) {}

  const Triangle3<Real>& GetTriangle0() const { return *mTriangle0; }
  const Triangle3<Real>& GetTriangle1() const { return *mTriangle1; }

  bool Test() override;
  bool Find() override;
  /// The velocities are referenced only for the call.
  bool Test(Real tmax, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1);
  bool Find(Real tmax, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1);

  /// The contact set of the last successful Find: 0 to 6 points.
  int GetQuantity() const { return mQuantity; }
  /// Unchecked: 0 <= i < GetQuantity().
  const Vector3<Real>& GetPoint(int i) const { return mPoint[i]; }

private:
  template <typename Query> bool keepContactSet(const Query& query, bool found);

  const Triangle3<Real>* mTriangle0;
  const Triangle3<Real>* mTriangle1;
  int mQuantity = 0;
  Vector3<Real> mPoint[6];
};

extern template class IntrTriangle3Triangle3<float>;
extern template class IntrTriangle3Triangle3<double>;

} // namespace Wm4
