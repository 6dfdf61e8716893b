/*
 * Declares yes/no intersection queries that differ just in the pair of shapes they take. One
 * template stores pointers to the two objects and declares Test; the named classes for each pair
 * derive from it, adding no state and inheriting its constructor. The segment-box query stands
 * apart because it also needs a flag. A caller constructs a query over two live objects, then
 * calls Test, which can also be reached through the Intersector base.
 */
#pragma once

// The test-intersection queries of bounding volumes (boxes and spheres)
// against each other and against lines, rays and segments. Only the static
// Test is given so far; Find keeps the base answer (false).

#include <Wm4/Box3.h>
#include <Wm4/Intersector.h>
#include <Wm4/Line3.h>
#include <Wm4/Ray3.h>
#include <Wm4/Segment3.h>
#include <Wm4/Sphere3.h>

namespace Wm4 {

/// A query over two objects that it references (see Intersector).
template <typename Real, class First, class Second>
class IntrVolumeTest3 : public Intersector<Real, Vector3<Real>> {
public:
  // Keeps the addresses of both arguments, so they must outlive the query; a temporary passed here
  // would leave a dangling pointer once the full expression ends.
  IntrVolumeTest3(const First& first, const Second& second) : mFirst(&first), mSecond(&second) {}
  bool Test() override;

protected:
  // Not owned: nothing here deletes the objects, and a change made to one after construction is
  // visible through the pointer.
  const First* mFirst;
  const Second* mSecond;
};

template <typename Real> class IntrBox3Box3 : public IntrVolumeTest3<Real, Box3<Real>, Box3<Real>> {
public:
  using IntrVolumeTest3<Real, Box3<Real>, Box3<Real>>::IntrVolumeTest3;
};

// The inherited constructor fixes the argument order, here box first and sphere second; swapped
// arguments do not match it.
template <typename Real> class IntrBox3Sphere3 : public IntrVolumeTest3<Real, Box3<Real>, Sphere3<Real>> {
public:
  using IntrVolumeTest3<Real, Box3<Real>, Sphere3<Real>>::IntrVolumeTest3;
};

template <typename Real> class IntrSphere3Sphere3 : public IntrVolumeTest3<Real, Sphere3<Real>, Sphere3<Real>> {
public:
  using IntrVolumeTest3<Real, Sphere3<Real>, Sphere3<Real>>::IntrVolumeTest3;
};

template <typename Real> class IntrLine3Box3 : public IntrVolumeTest3<Real, Line3<Real>, Box3<Real>> {
public:
  using IntrVolumeTest3<Real, Line3<Real>, Box3<Real>>::IntrVolumeTest3;
};

template <typename Real> class IntrLine3Sphere3 : public IntrVolumeTest3<Real, Line3<Real>, Sphere3<Real>> {
public:
  using IntrVolumeTest3<Real, Line3<Real>, Sphere3<Real>>::IntrVolumeTest3;
};

template <typename Real> class IntrRay3Box3 : public IntrVolumeTest3<Real, Ray3<Real>, Box3<Real>> {
public:
  using IntrVolumeTest3<Real, Ray3<Real>, Box3<Real>>::IntrVolumeTest3;
};

template <typename Real> class IntrRay3Sphere3 : public IntrVolumeTest3<Real, Ray3<Real>, Sphere3<Real>> {
public:
  using IntrVolumeTest3<Real, Ray3<Real>, Sphere3<Real>>::IntrVolumeTest3;
};

template <typename Real> class IntrSegment3Sphere3 : public IntrVolumeTest3<Real, Segment3<Real>, Sphere3<Real>> {
public:
  using IntrVolumeTest3<Real, Segment3<Real>, Sphere3<Real>>::IntrVolumeTest3;
};

/// `solid`: the box is a solid (a segment wholly inside intersects); else
/// only its surface counts.
template <typename Real> class IntrSegment3Box3 : public Intersector<Real, Vector3<Real>> {
public:
  IntrSegment3Box3(const Segment3<Real>& segment, const Box3<Real>& box, bool solid)
      : mSegment(&segment), mBox(&box), mSolid(solid) {}
  bool Test() override;

protected:
  const Segment3<Real>* mSegment;
  const Box3<Real>* mBox;
  // Set by the constructor, with no setter here, so asking the other way takes a second query
  // object.
  bool mSolid;
};

// The extern declarations stop including files from instantiating these templates implicitly, so
// each one listed needs an explicit instantiation in some source file, or linking can fail. The
// pair templates are listed rather than the named classes, since Test is a member of the former. A
// new pairing needs its own entry here.
#define WM4_VOLUME_QUERY(Real)                                                                  \
  extern template class IntrVolumeTest3<Real, Box3<Real>, Box3<Real>>;                          \
  extern template class IntrVolumeTest3<Real, Box3<Real>, Sphere3<Real>>;                       \
  extern template class IntrVolumeTest3<Real, Sphere3<Real>, Sphere3<Real>>;                    \
  extern template class IntrVolumeTest3<Real, Line3<Real>, Box3<Real>>;                         \
  extern template class IntrVolumeTest3<Real, Line3<Real>, Sphere3<Real>>;                      \
  extern template class IntrVolumeTest3<Real, Ray3<Real>, Box3<Real>>;                          \
  extern template class IntrVolumeTest3<Real, Ray3<Real>, Sphere3<Real>>;                       \
  extern template class IntrVolumeTest3<Real, Segment3<Real>, Sphere3<Real>>;                   \
  extern template class IntrSegment3Box3<Real>;
WM4_VOLUME_QUERY(float)
WM4_VOLUME_QUERY(double)
#undef WM4_VOLUME_QUERY

} // namespace Wm4
