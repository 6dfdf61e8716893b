/*
 * Runs the intersection queries through Wild Magic 5. Each call converts the objects its pointers
 * refer to, builds a temporary Wild Magic 5 query and runs it, so a change to those objects is
 * seen by the next call. Test returns the answer, and its moving form also stores the contact
 * time; Find also copies the intersection type and the points or parameters into members, since
 * the temporary query ends with the call. findBoxPoints and keepContactSet do that copying for the
 * box and triangle pairs.
 */
#include <Wm4/IntrLine2Box2.h>
#include <Wm4/IntrLine3Plane3.h>
#include <Wm4/IntrLine3Triangle3.h>
#include <Wm4/IntrSegment2Box2.h>
#include <Wm4/IntrSphere3Frustum3.h>
#include <Wm4/IntrTriangle3Triangle3.h>

#include "Wm5Conversions.h"

#include <Wm5IntrLine2Box2.h>
#include <Wm5IntrLine3Plane3.h>
#include <Wm5IntrLine3Triangle3.h>
#include <Wm5IntrSegment2Box2.h>
#include <Wm5IntrSphere3Frustum3.h>
#include <Wm5IntrTriangle3Triangle3.h>

namespace Wm4 {

namespace {

// Calls to toWm5 without wm5:: in this file reach this overload and the frustum one below. The
// vector conversions inside them need the qualifier, as neither local overload takes a vector.
template <typename Real> Wm5::Line3<Real> toWm5(const Line3<Real>& line) {
  return Wm5::Line3<Real>(wm5::toWm5(line.Origin), wm5::toWm5(line.Direction));
}

template <typename Real> Wm5::Frustum3<Real> toWm5(const Frustum3<Real>& f) {
  // The order matters, as the vectors share one type and so do the bounds: D, U, R, then DMin,
  // DMax, UBound, RBound.
  Wm5::Frustum3<Real> frustum(wm5::toWm5(f.Origin), wm5::toWm5(f.DVector), wm5::toWm5(f.UVector),
                              wm5::toWm5(f.RVector), f.DMin, f.DMax, f.UBound, f.RBound);
  // Update recomputes the values the frustum derives from its bounds, so it has to follow any
  // change to them and come before the query.
  frustum.Update();
  return frustum;
}

/// Runs a Wild Magic 5 line or segment query against a box and keeps its
/// points (at most two, in its order); the number kept, 0 on a miss.
template <typename Real, typename Query> int findBoxPoints(Query& query, Vector2<Real> (&points)[2]) {
  // The count is read only after Find has succeeded. On a miss points is left as it was, so
  // callers must go by the returned number.
  if (!query.Find() || query.GetQuantity() <= 0) return 0;
  // Limits the count to the two slots of points: 1 stays 1, and anything above becomes 2.
  const int quantity = query.GetQuantity() > 1 ? 2 : 1;
  for (int i = 0; i < quantity; ++i) points[i] = wm5::fromWm5(query.GetPoint(i));
  return quantity;
}

} // namespace

// Wild Magic 5's queries keep pointers to their arguments, so the converted
// values are locals that outlive them.

template <typename Real> bool IntrLine3Triangle3<Real>::Test() {
  const Wm5::Line3<Real> line = toWm5(*mLine);
  const Wm5::Triangle3<Real> triangle = wm5::toWm5(*mTriangle);
  Wm5::IntrLine3Triangle3<Real> query(line, triangle);
  return query.Test();
}

// On a miss only the intersection type is written. The line parameter and the weights keep their
// earlier values and are meaningful only after true.
template <typename Real> bool IntrLine3Triangle3<Real>::Find() {
  const Wm5::Line3<Real> line = toWm5(*mLine);
  const Wm5::Triangle3<Real> triangle = wm5::toWm5(*mTriangle);
  Wm5::IntrLine3Triangle3<Real> query(line, triangle);
  if (!query.Find()) {
    this->mIntersectionType = this->IT_EMPTY;
    return false;
  }
  this->mIntersectionType = this->IT_POINT;
  // The hit point is Origin + mLineT * Direction on the line, and mTriB0 * V[0] + mTriB1 * V[1] +
  // mTriB2 * V[2] on the triangle.
  mLineT = query.GetLineParameter();
  mTriB0 = query.GetTriBary0();
  mTriB1 = query.GetTriBary1();
  mTriB2 = query.GetTriBary2();
  return true;
}

template <typename Real> bool IntrSegment2Box2<Real>::Test() {
  const Wm5::Segment2<Real> segment = wm5::toWm5(*mSegment);
  const Wm5::Box2<Real> box = wm5::toWm5(*mBox);
  Wm5::IntrSegment2Box2<Real> query(segment, box, mSolid);
  return query.Test();
}

template <typename Real> bool IntrSegment2Box2<Real>::Find() {
  const Wm5::Segment2<Real> segment = wm5::toWm5(*mSegment);
  const Wm5::Box2<Real> box = wm5::toWm5(*mBox);
  // mSolid matters for a segment wholly inside the box: when it is true the segment itself is the
  // intersection, when false Find reports a miss because the box clips nothing off.
  Wm5::IntrSegment2Box2<Real> query(segment, box, mSolid);
  mQuantity = findBoxPoints(query, mPoint);
  // The type follows from the count: 2 points are the ends of a segment, 1 is a touch, 0 is empty.
  // The return value comes from the same count, so the two agree.
  this->mIntersectionType = mQuantity == 2 ? this->IT_SEGMENT : mQuantity == 1 ? this->IT_POINT : this->IT_EMPTY;
  return mQuantity > 0;
}

template <typename Real> bool IntrLine2Box2<Real>::Test() {
  const Wm5::Line2<Real> line = wm5::toWm5(*mLine);
  const Wm5::Box2<Real> box = wm5::toWm5(*mBox);
  Wm5::IntrLine2Box2<Real> query(line, box);
  return query.Test();
}

template <typename Real> bool IntrLine2Box2<Real>::Find() {
  const Wm5::Line2<Real> line = wm5::toWm5(*mLine);
  const Wm5::Box2<Real> box = wm5::toWm5(*mBox);
  // A line has no ends that could lie inside the box, so this query takes no solid flag.
  Wm5::IntrLine2Box2<Real> query(line, box);
  mQuantity = findBoxPoints(query, mPoint);
  this->mIntersectionType = mQuantity == 2 ? this->IT_SEGMENT : mQuantity == 1 ? this->IT_POINT : this->IT_EMPTY;
  return mQuantity > 0;
}

template <typename Real> bool IntrLine3Plane3<Real>::Test() {
  const Wm5::Line3<Real> line = toWm5(*mLine);
  // The constant is passed with its sign unchanged, for the plane Normal . X = Constant.
  const Wm5::Plane3<Real> plane(wm5::toWm5(mPlane->Normal), mPlane->Constant);
  Wm5::IntrLine3Plane3<Real> query(line, plane);
  return query.Test();
}

template <typename Real> bool IntrLine3Plane3<Real>::Find() {
  const Wm5::Line3<Real> line = toWm5(*mLine);
  const Wm5::Plane3<Real> plane(wm5::toWm5(mPlane->Normal), mPlane->Constant);
  Wm5::IntrLine3Plane3<Real> query(line, plane);
  if (!query.Find()) {
    this->mIntersectionType = this->IT_EMPTY;
    return false;
  }
  // A line lying in the plane is also a hit, of type IT_LINE, so a true result does not by itself
  // mean a single point.
  this->mIntersectionType = query.GetIntersectionType() == Wm5::Intersector<Real, Wm5::Vector3<Real>>::IT_LINE ? this->IT_LINE : this->IT_POINT;
  // For Normal (0, 0, 1), Constant 5 and a line from z = 2 along (0, 0, 1), the parameter is (5 -
  // 2) / 1 = 3.
  mLineT = query.GetLineParameter();
  return true;
}

template <typename Real> bool IntrSphere3Frustum3<Real>::Test() {
  const Wm5::Sphere3<Real> sphere(wm5::toWm5(mSphere->Center), mSphere->Radius);
  const Wm5::Frustum3<Real> frustum = toWm5(*mFrustum);
  Wm5::IntrSphere3Frustum3<Real> query(sphere, frustum);
  return query.Test();
}

template <typename Real> bool IntrTriangle3Triangle3<Real>::Test() {
  const Wm5::Triangle3<Real> triangle0 = wm5::toWm5(*mTriangle0);
  const Wm5::Triangle3<Real> triangle1 = wm5::toWm5(*mTriangle1);
  Wm5::IntrTriangle3Triangle3<Real> query(triangle0, triangle1);
  return query.Test();
}

// Shared end of both Find forms; the query must already have run, with its result in found.
template <typename Real>
template <typename Query>
bool IntrTriangle3Triangle3<Real>::keepContactSet(const Query& query, bool found) {
  // Cleared first, so a miss does not leave the count of an earlier hit.
  mQuantity = 0;
  // The query's type is stored without translation, so the IT_ values of both libraries have to
  // match.
  this->mIntersectionType = found ? query.GetIntersectionType() : this->IT_EMPTY;
  if (!found) return false;
  const int quantity = query.GetQuantity();
  // Keeps the count within 0 to 6, so the loop writes mPoint[5] at the furthest: -1 becomes 0 and
  // 7 becomes 6. The return value follows found, not this count.
  mQuantity = quantity < 0 ? 0 : (quantity > 6 ? 6 : quantity);
  for (int i = 0; i < mQuantity; ++i) mPoint[i] = wm5::fromWm5(query.GetPoint(i));
  return true;
}

template <typename Real> bool IntrTriangle3Triangle3<Real>::Find() {
  const Wm5::Triangle3<Real> triangle0 = wm5::toWm5(*mTriangle0);
  const Wm5::Triangle3<Real> triangle1 = wm5::toWm5(*mTriangle1);
  Wm5::IntrTriangle3Triangle3<Real> query(triangle0, triangle1);
  const bool found = query.Find();
  return keepContactSet(query, found);
}

template <typename Real>
bool IntrTriangle3Triangle3<Real>::Test(Real tmax, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) {
  const Wm5::Triangle3<Real> triangle0 = wm5::toWm5(*mTriangle0);
  const Wm5::Triangle3<Real> triangle1 = wm5::toWm5(*mTriangle1);
  Wm5::IntrTriangle3Triangle3<Real> query(triangle0, triangle1);
  const bool touched = query.Test(tmax, wm5::toWm5(velocity0), wm5::toWm5(velocity1));
  // Stored whether or not the triangles touch, so check the return value before using the time.
  // The stored points and count are not updated by this call.
  this->mContactTime = query.GetContactTime();
  return touched;
}

template <typename Real>
bool IntrTriangle3Triangle3<Real>::Find(Real tmax, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) {
  const Wm5::Triangle3<Real> triangle0 = wm5::toWm5(*mTriangle0);
  const Wm5::Triangle3<Real> triangle1 = wm5::toWm5(*mTriangle1);
  Wm5::IntrTriangle3Triangle3<Real> query(triangle0, triangle1);
  const bool found = query.Find(tmax, wm5::toWm5(velocity0), wm5::toWm5(velocity1));
  // keepContactSet does not handle the contact time, so it is copied here, on a miss too.
  this->mContactTime = query.GetContactTime();
  return keepContactSet(query, found);
}

// Explicit instantiation covers the members defined above this point, so new definitions belong
// before these lines. keepContactSet is instantiated through the Find calls that use it.
template class IntrLine2Box2<float>;
template class IntrLine2Box2<double>;
template class IntrLine3Plane3<float>;
template class IntrLine3Plane3<double>;
template class IntrLine3Triangle3<float>;
template class IntrLine3Triangle3<double>;
template class IntrSegment2Box2<float>;
template class IntrSegment2Box2<double>;
template class IntrSphere3Frustum3<float>;
template class IntrSphere3Frustum3<double>;
template class IntrTriangle3Triangle3<float>;
template class IntrTriangle3Triangle3<double>;

} // namespace Wm4
