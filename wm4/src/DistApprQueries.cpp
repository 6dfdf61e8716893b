#include <Wm4/ApprLineFit3.h>
#include <Wm4/DistVector3Triangle3.h>

#include "Wm5Conversions.h"

#include <Wm5ApprLineFit3.h>
#include <Wm5DistPoint3Triangle3.h>

namespace Wm4 {

// Wild Magic 5's queries keep pointers to their arguments, so the converted
// values are locals that outlive them.

template <typename Real> Real DistVector3Triangle3<Real>::GetSquared() {
  const Wm5::Vector3<Real> point = wm5::toWm5(*mVector);
  const Wm5::Triangle3<Real> triangle = wm5::toWm5(*mTriangle);
  Wm5::DistPoint3Triangle3<Real> query(point, triangle);
  const Real squared = query.GetSquared();
  mClosestPoint0 = wm5::fromWm5(query.GetClosestPoint0());
  mClosestPoint1 = wm5::fromWm5(query.GetClosestPoint1());
  for (int i = 0; i < 3; ++i) mBary[i] = query.GetTriangleBary(i);
  return squared;
}

template <typename Real> Real DistVector3Triangle3<Real>::Get() { return Math<Real>::Sqrt(GetSquared()); }

template <typename Real> Line3<Real> OrthogonalLineFit3(int numPoints, const Vector3<Real>* points) {
  const auto converted = wm5::toWm5Points(numPoints, points);
  const Wm5::Line3<Real> line = Wm5::OrthogonalLineFit3(numPoints, converted.data());
  return Line3<Real>(wm5::fromWm5(line.Origin), wm5::fromWm5(line.Direction));
}

template class DistVector3Triangle3<float>;
template class DistVector3Triangle3<double>;
template Line3<float> OrthogonalLineFit3<float>(int, const Vector3<float>*);
template Line3<double> OrthogonalLineFit3<double>(int, const Vector3<double>*);

} // namespace Wm4
