/*
 * Forwards box and sphere containment queries to Wild Magic 5. Point arrays pass through the local
 * toWm5Points, single values through the wm5 conversions, and a resulting box or sphere is
 * converted back before it is returned. The macro at the end instantiates the whole set for float
 * and double.
 */
#include <Wm4/ContBox3.h>
#include <Wm4/ContSphere3.h>

#include "Wm5Conversions.h"

#include <Wm5ContBox3.h>
#include <Wm5ContSphere3.h>

#include <vector>

namespace Wm4 {

namespace {

// Copies the points in order, so index i means the same point on both sides. With quantity 0 or
// less the loop does not run, points is not read and the result is empty.
template <typename Real> std::vector<Wm5::Vector3<Real>> toWm5Points(int quantity, const Vector3<Real>* points) {
  std::vector<Wm5::Vector3<Real>> converted;
  // The clamp comes before the cast: -1 as a std::size_t would be the largest value, and reserve
  // would throw.
  converted.reserve(std::size_t(quantity > 0 ? quantity : 0));
  for (int i = 0; i < quantity; ++i) converted.push_back(wm5::toWm5(points[i]));
  return converted;
}

} // namespace

template <typename Real> Box3<Real> ContOrientedBox(int quantity, const Vector3<Real>* points) {
  // Only the copy is clamped; quantity itself goes on to Wild Magic 5 unchanged.
  const auto converted = toWm5Points(quantity, points);
  return wm5::fromWm5(Wm5::ContOrientedBox(quantity, converted.data()));
}

template <typename Real> bool InBox(const Vector3<Real>& point, const Box3<Real>& box) {
  return Wm5::InBox(wm5::toWm5(point), wm5::toWm5(box));
}

template <typename Real> Box3<Real> MergeBoxes(const Box3<Real>& box0, const Box3<Real>& box1) {
  return wm5::fromWm5(Wm5::MergeBoxes(wm5::toWm5(box0), wm5::toWm5(box1)));
}

template <typename Real> Sphere3<Real> ContSphereOfAABB(int quantity, const Vector3<Real>* points) {
  const auto converted = toWm5Points(quantity, points);
  return wm5::fromWm5(Wm5::ContSphereOfAABB(quantity, converted.data()));
}

template <typename Real> Sphere3<Real> ContSphereAverage(int quantity, const Vector3<Real>* points) {
  const auto converted = toWm5Points(quantity, points);
  return wm5::fromWm5(Wm5::ContSphereAverage(quantity, converted.data()));
}

template <typename Real> bool InSphere(const Vector3<Real>& point, const Sphere3<Real>& sphere) {
  return Wm5::InSphere(wm5::toWm5(point), wm5::toWm5(sphere));
}

template <typename Real> Sphere3<Real> MergeSpheres(const Sphere3<Real>& sphere0, const Sphere3<Real>& sphere1) {
  return wm5::fromWm5(Wm5::MergeSpheres(wm5::toWm5(sphere0), wm5::toWm5(sphere1)));
}

// Real is a macro parameter here, so the preprocessor puts float or double in its place
// throughout. The last line carries its own semicolon, which is why the uses below have none.
#define WM4_CONTAINMENT(Real)                                                                       \
  template Box3<Real> ContOrientedBox<Real>(int, const Vector3<Real>*);                             \
  template bool InBox<Real>(const Vector3<Real>&, const Box3<Real>&);                               \
  template Box3<Real> MergeBoxes<Real>(const Box3<Real>&, const Box3<Real>&);                       \
  template Sphere3<Real> ContSphereOfAABB<Real>(int, const Vector3<Real>*);                         \
  template Sphere3<Real> ContSphereAverage<Real>(int, const Vector3<Real>*);                        \
  template bool InSphere<Real>(const Vector3<Real>&, const Sphere3<Real>&);                         \
  template Sphere3<Real> MergeSpheres<Real>(const Sphere3<Real>&, const Sphere3<Real>&);
WM4_CONTAINMENT(float)
WM4_CONTAINMENT(double)
#undef WM4_CONTAINMENT

} // namespace Wm4
