#pragma once

#include <Wm4/Intersector.h>
#include <Wm4/Line3.h>
#include <Wm4/Plane3.h>

namespace Wm4 {

/// Line-plane intersection. Find gives IT_POINT with the line parameter of
/// origin + T * direction on the plane, or IT_LINE (parameter 0) when the
/// line lies in the plane; a parallel line elsewhere (the direction's dot
/// product with the normal within ZERO_TOLERANCE) does not meet it.
/// Instantiated for float and double.
///
/// The line and plane are referenced, not copied (see Intersector).
template <typename Real> class IntrLine3Plane3 : public Intersector<Real, Vector3<Real>> {
public:
  IntrLine3Plane3(const Line3<Real>& line, const Plane3<Real>& plane) : mLine(&line), mPlane(&plane) {}

  const Line3<Real>& GetLine() const { return *mLine; }
  const Plane3<Real>& GetPlane() const { return *mPlane; }

  bool Test() override;
  /// On a miss IT_EMPTY and the parameter left as it was.
  bool Find() override;

  Real GetLineT() const { return mLineT; }

private:
  const Line3<Real>* mLine;
  const Plane3<Real>* mPlane;
  Real mLineT = Real(0);
};

extern template class IntrLine3Plane3<float>;
extern template class IntrLine3Plane3<double>;

} // namespace Wm4
