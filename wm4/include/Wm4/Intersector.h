#pragma once

namespace Wm4 {

/// Base of the intersection queries between two objects. A query refers to
/// the objects given to its constructor (it keeps references, not copies):
/// they must outlive the query, and a change to them is seen by the next
/// Test or Find. One query object is used by one thread at a time.
template <typename Real, typename TVector> class Intersector {
public:
  virtual ~Intersector() = default;

  /// Whether the objects intersect. The base answers false.
  virtual bool Test() { return false; }
  /// Whether the objects intersect, computing the intersection set that the
  /// derived query describes. The base answers false.
  virtual bool Find() { return false; }

  /// The kind of set the last successful Find computed.
  enum {
    IT_EMPTY,
    IT_POINT,
    IT_SEGMENT,
    IT_RAY,
    IT_LINE,
    IT_POLYGON,
    IT_PLANE,
    IT_POLYHEDRON,
    IT_OTHER
  };
  int GetIntersectionType() const { return mIntersectionType; }
  /// The first time of contact that the last moving Find (or Test, for the
  /// queries that compute it) found; 0 before.
  Real GetContactTime() const { return mContactTime; }

protected:
  Intersector() = default;
  Intersector(const Intersector&) = default;
  Intersector& operator=(const Intersector&) = default;

  int mIntersectionType = IT_EMPTY;
  Real mContactTime = Real(0);
};

} // namespace Wm4
