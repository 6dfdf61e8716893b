#pragma once

#include <Wm4/Intersector.h>
#include <Wm4/Line3.h>
#include <Wm4/Triangle3.h>

namespace Wm4 {

/// Line-triangle intersection, both faces counting. Find computes the point
/// origin + T * direction on the triangle; the direction need not be unit
/// length (T is then in its units). A line parallel to the triangle's plane
/// (the direction's dot product with the unnormalised normal within
/// ZERO_TOLERANCE) does not meet it. Instantiated for float and double.
///
/// The line and triangle are referenced, not copied (see Intersector).
template <typename Real> class IntrLine3Triangle3 : public Intersector<Real, Vector3<Real>> {
public:
  IntrLine3Triangle3(const Line3<Real>& line, const Triangle3<Real>& triangle) : mLine(&line), mTriangle(&triangle) {}

  const Line3<Real>& GetLine() const { return *mLine; }
  const Triangle3<Real>& GetTriangle() const { return *mTriangle; }

  bool Test() override;
  /// On a hit: IT_POINT, the line parameter and barycentrics set; on a
  /// miss IT_EMPTY and the results left as they were.
  bool Find() override;

  Real GetLineT() const { return mLineT; }
  Real GetTriB0() const { return mTriB0; }
  Real GetTriB1() const { return mTriB1; }
  Real GetTriB2() const { return mTriB2; }

private:
  const Line3<Real>* mLine;
  const Triangle3<Real>* mTriangle;
  Real mLineT = Real(0);
  Real mTriB0 = Real(0);
  Real mTriB1 = Real(0);
  Real mTriB2 = Real(0);
};

extern template class IntrLine3Triangle3<float>;
extern template class IntrLine3Triangle3<double>;

} // namespace Wm4
