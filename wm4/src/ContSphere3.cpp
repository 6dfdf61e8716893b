#include <Wm4/ContSphere3.h>

#include "Wm5Conversions.h"

#include <Wm5ContSphere3.h>

#include <algorithm>

namespace Wm4 {

template <typename Real> Sphere3<Real> ContSphereOfAABB(int quantity, const Vector3<Real>* points) {
  const auto converted = wm5::toWm5Points(quantity, points);
  return wm5::fromWm5(Wm5::ContSphereOfAABB(quantity, converted.data()));
}

// Ours, not Wild Magic 5's: its version starts the largest squared
// distance from the radius of a default (uninitialised) sphere, so stack
// garbage can win or turn the radius into a NaN.
template <typename Real> Sphere3<Real> ContSphereAverage(int quantity, const Vector3<Real>* points) {
  Vector3<Real> center = points[0];
  for (int i = 1; i < quantity; ++i) center += points[i];
  center *= Real(1) / Real(quantity);
  Real largest = Real(0);
  for (int i = 0; i < quantity; ++i) largest = std::max(largest, (points[i] - center).SquaredLength());
  return Sphere3<Real>(center, Math<Real>::Sqrt(largest));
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
