#pragma once

#include <Wm4/Triangle3.h>

namespace Wm4 {

/// Distance between two solid triangles, with the barycentric weights of the
/// closest point on each: closest point k = the sum over i of
/// GetTriangleBaryk(i) x vertex i of triangle k. Intersecting triangles are
/// 0 apart. The query runs in double precision for either Real (single
/// precision misjudges nearly parallel pairs that almost touch), on the pair
/// scaled by a power of two to a size where its fixed tolerances hold, and
/// rounds its answers to Real. A triangle collapsed to a point is measured
/// as that point, its weight all on corner 0. A corner that is not finite
/// gives the distance NaN and weights 0. The triangles are referenced, not
/// copied: they must outlive the query. Instantiated for float and double.
///
/// The closest points themselves are not offered: Wild Magic 5, which
/// answers the query, exchanges them when the pair is closest between a
/// vertex or an edge of the second triangle and the first one (its weights
/// are right, except for a point, which is handled apart).
template <typename Real> class DistTriangle3Triangle3 {
public:
  DistTriangle3Triangle3(const Triangle3<Real>& triangle0, const Triangle3<Real>& triangle1)
      : mTriangle0(&triangle0), mTriangle1(&triangle1) {}

  const Triangle3<Real>& GetTriangle0() const { return *mTriangle0; }
  const Triangle3<Real>& GetTriangle1() const { return *mTriangle1; }

  Real Get();
  Real GetSquared();

  /// Of the last Get or GetSquared; unchecked: 0 <= i < 3.
  Real GetTriangleBary0(int i) const { return mBary0[i]; }
  Real GetTriangleBary1(int i) const { return mBary1[i]; }

private:
  /// The squared distance in double; fills the weights.
  double compute();

  const Triangle3<Real>* mTriangle0;
  const Triangle3<Real>* mTriangle1;
  Real mBary0[3] = {Real(0), Real(0), Real(0)};
  Real mBary1[3] = {Real(0), Real(0), Real(0)};
};

extern template class DistTriangle3Triangle3<float>;
extern template class DistTriangle3Triangle3<double>;

} // namespace Wm4
