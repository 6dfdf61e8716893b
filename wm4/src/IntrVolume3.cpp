/*
 * Answers yes-or-no intersection tests between pairs of boxes, spheres, lines, rays and segments
 * by running the matching Wild Magic 5 query on converted copies. A compile-time table picks the
 * query class from the two object types, and one generic Test serves every pair in that table.
 * Segment against box has its own Test because its query takes a third argument. The explicit
 * instantiations at the end provide the code for float and double, so a new pair needs both a
 * table row and an instantiation.
 */
#include <Wm4/IntrVolume3.h>

#include "Wm5Conversions.h"

#include <Wm5IntrBox3Box3.h>
#include <Wm5IntrBox3Sphere3.h>
#include <Wm5IntrLine3Box3.h>
#include <Wm5IntrLine3Sphere3.h>
#include <Wm5IntrRay3Box3.h>
#include <Wm5IntrRay3Sphere3.h>
#include <Wm5IntrSegment3Box3.h>
#include <Wm5IntrSegment3Sphere3.h>
#include <Wm5IntrSphere3Sphere3.h>

namespace Wm4 {

namespace {

/// The Wild Magic 5 query of the same name for each pair of objects.
template <typename Real, class First, class Second> struct Wm5Query;
// Pasting the names together forms the class name: (Ray3, Box3) maps Ray3<Real> and Box3<Real> to
// Wm5::IntrRay3Box3<Real>. The primary template has no definition, so instantiating Test for an
// unlisted pair fails to compile.
#define WM4_WM5_QUERY(First, Second)                                                     \
  template <typename Real> struct Wm5Query<Real, First<Real>, Second<Real>> {            \
    using type = Wm5::Intr##First##Second<Real>;                                         \
  };
// Order counts: (Box3, Sphere3) does not cover a sphere given first.
WM4_WM5_QUERY(Box3, Box3)
WM4_WM5_QUERY(Box3, Sphere3)
WM4_WM5_QUERY(Sphere3, Sphere3)
WM4_WM5_QUERY(Line3, Box3)
WM4_WM5_QUERY(Line3, Sphere3)
WM4_WM5_QUERY(Ray3, Box3)
WM4_WM5_QUERY(Ray3, Sphere3)
WM4_WM5_QUERY(Segment3, Sphere3)
#undef WM4_WM5_QUERY

} // namespace

// Wild Magic 5's queries keep pointers to their arguments, so the converted
// objects are locals that outlive them.
template <typename Real, class First, class Second> bool IntrVolumeTest3<Real, First, Second>::Test() {
  const auto first = wm5::toWm5(*mFirst);
  const auto second = wm5::toWm5(*mSecond);
  typename Wm5Query<Real, First, Second>::type query(first, second);
  return query.Test();
}

template <typename Real> bool IntrSegment3Box3<Real>::Test() {
  const auto segment = wm5::toWm5(*mSegment);
  const auto box = wm5::toWm5(*mBox);
  // mSolid goes to the query unchanged, which is why this pair cannot use the two-argument
  // construction above.
  Wm5::IntrSegment3Box3<Real> query(segment, box, mSolid);
  return query.Test();
}

#define WM4_VOLUME_QUERY(Real)                                                                  \
  template class IntrVolumeTest3<Real, Box3<Real>, Box3<Real>>;                                 \
  template class IntrVolumeTest3<Real, Box3<Real>, Sphere3<Real>>;                              \
  template class IntrVolumeTest3<Real, Sphere3<Real>, Sphere3<Real>>;                           \
  template class IntrVolumeTest3<Real, Line3<Real>, Box3<Real>>;                                \
  template class IntrVolumeTest3<Real, Line3<Real>, Sphere3<Real>>;                             \
  template class IntrVolumeTest3<Real, Ray3<Real>, Box3<Real>>;                                 \
  template class IntrVolumeTest3<Real, Ray3<Real>, Sphere3<Real>>;                              \
  template class IntrVolumeTest3<Real, Segment3<Real>, Sphere3<Real>>;                          \
  template class IntrSegment3Box3<Real>;
WM4_VOLUME_QUERY(float)
WM4_VOLUME_QUERY(double)
#undef WM4_VOLUME_QUERY

} // namespace Wm4
