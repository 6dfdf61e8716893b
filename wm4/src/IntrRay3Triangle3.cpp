#include <Wm4/IntrRay3Triangle3.h>

#include "Wm5Conversions.h"

#include <Wm5IntrRay3Triangle3.h>

namespace Wm4 {

// Wild Magic 5's query keeps pointers to its arguments, so the converted ray
// and triangle are locals that outlive it.

template <typename Real> bool IntrRay3Triangle3<Real>::Test() {
  const Wm5::Ray3<Real> ray = wm5::toWm5(*mRay);
  const Wm5::Triangle3<Real> triangle = wm5::toWm5(*mTriangle);
  Wm5::IntrRay3Triangle3<Real> query(ray, triangle);
  return query.Test();
}

template <typename Real> bool IntrRay3Triangle3<Real>::Find() {
  const Wm5::Ray3<Real> ray = wm5::toWm5(*mRay);
  const Wm5::Triangle3<Real> triangle = wm5::toWm5(*mTriangle);
  Wm5::IntrRay3Triangle3<Real> query(ray, triangle);
  if (!query.Find()) {
    this->mIntersectionType = this->IT_EMPTY;
    return false;
  }
  this->mIntersectionType = this->IT_POINT;
  mRayT = query.GetRayParameter();
  mTriB0 = query.GetTriBary0();
  mTriB1 = query.GetTriBary1();
  mTriB2 = query.GetTriBary2();
  return true;
}

template class IntrRay3Triangle3<float>;
template class IntrRay3Triangle3<double>;

} // namespace Wm4
