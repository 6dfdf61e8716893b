#include <Wm4/ApprLineFit3.h>
#include <Wm4/DistTriangle3Triangle3.h>
#include <Wm4/DistVector3Triangle3.h>

#include "Wm5Conversions.h"

#include <Wm5ApprLineFit3.h>
#include <Wm5DistPoint3Triangle3.h>
#include <Wm5DistTriangle3Triangle3.h>

#include <cmath>
#include <initializer_list>
#include <limits>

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

// Wild Magic 5 decides its parallel and degenerate cases against a fixed
// zero tolerance, which in single precision is coarse next to the gaps of
// parts that nearly touch: measured on pairs about 0.001 apart, 0.3 % of
// its float answers were 0 or several percent off. Every precision is
// therefore answered by the double query (it costs the same), then rounded.
template <typename Real> double DistTriangle3Triangle3<Real>::compute() {
  // Debian builds Wild Magic 5 with its assertions on, and a coordinate
  // that is not finite makes it take the root of a NaN and abort.
  for (const Triangle3<Real>* triangle : {mTriangle0, mTriangle1})
    for (const Vector3<Real>& corner : triangle->V)
      for (int k = 0; k < 3; ++k)
        if (!std::isfinite(corner[k])) {
          for (int i = 0; i < 3; ++i) mBary0[i] = mBary1[i] = Real(0);
          return std::numeric_limits<double>::quiet_NaN();
        }
  const Wm5::Triangle3<double> triangle0 = wm5::toWm5Double(*mTriangle0);
  const Wm5::Triangle3<double> triangle1 = wm5::toWm5Double(*mTriangle1);
  Wm5::DistTriangle3Triangle3<double> query(triangle0, triangle1);
  const double squared = query.GetSquared();
  for (int i = 0; i < 3; ++i) {
    mBary0[i] = Real(query.GetTriangleBary0(i));
    mBary1[i] = Real(query.GetTriangleBary1(i));
  }
  return squared;
}

template <typename Real> Real DistTriangle3Triangle3<Real>::GetSquared() { return Real(compute()); }

template <typename Real> Real DistTriangle3Triangle3<Real>::Get() { return Real(std::sqrt(compute())); }

template <typename Real> Line3<Real> OrthogonalLineFit3(int numPoints, const Vector3<Real>* points) {
  const auto converted = wm5::toWm5Points(numPoints, points);
  const Wm5::Line3<Real> line = Wm5::OrthogonalLineFit3(numPoints, converted.data());
  return Line3<Real>(wm5::fromWm5(line.Origin), wm5::fromWm5(line.Direction));
}

template class DistVector3Triangle3<float>;
template class DistVector3Triangle3<double>;
template class DistTriangle3Triangle3<float>;
template class DistTriangle3Triangle3<double>;
template Line3<float> OrthogonalLineFit3<float>(int, const Vector3<float>*);
template Line3<double> OrthogonalLineFit3<double>(int, const Vector3<double>*);

} // namespace Wm4
