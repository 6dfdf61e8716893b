#include <Wm4/ContSphere3.h>

#include "Wm5Conversions.h"

#include <Wm5ContSphere3.h>

namespace Wm4 {

template <typename Real> Sphere3<Real> ContSphereOfAABB(int quantity, const Vector3<Real>* points) {
  const auto converted = wm5::toWm5Points(quantity, points);
  return wm5::fromWm5(Wm5::ContSphereOfAABB(quantity, converted.data()));
}

template <typename Real> Sphere3<Real> ContSphereAverage(int quantity, const Vector3<Real>* points) {
  const auto converted = wm5::toWm5Points(quantity, points);
  return wm5::fromWm5(Wm5::ContSphereAverage(quantity, converted.data()));
}

template <typename Real> bool InSphere(const Vector3<Real>& point, const Sphere3<Real>& sphere) {
  return Wm5::InSphere(wm5::toWm5(point), wm5::toWm5(sphere));
}

template <typename Real> Sphere3<Real> MergeSpheres(const Sphere3<Real>& sphere0, const Sphere3<Real>& sphere1) {
  return wm5::fromWm5(Wm5::MergeSpheres(wm5::toWm5(sphere0), wm5::toWm5(sphere1)));
}

#define WM4_CONTAINMENT(Real)                                                                       \
  template Sphere3<Real> ContSphereOfAABB<Real>(int, const Vector3<Real>*);                         \
  template Sphere3<Real> ContSphereAverage<Real>(int, const Vector3<Real>*);                        \
  template bool InSphere<Real>(const Vector3<Real>&, const Sphere3<Real>&);                         \
  template Sphere3<Real> MergeSpheres<Real>(const Sphere3<Real>&, const Sphere3<Real>&);
WM4_CONTAINMENT(float)
WM4_CONTAINMENT(double)
#undef WM4_CONTAINMENT

} // namespace Wm4
