#pragma once

#include <Wm4/Line3.h>

namespace Wm4 {

/// Distance between two lines in space, with the closest point of each and
/// its line parameter (closest = origin + parameter * direction); for
/// parallel lines one pair of closest points among many. The lines are referenced, not copied: they must outlive the query.
/// Instantiated for float and double.
template <typename Real> class DistLine3Line3 {
public:
  DistLine3Line3(const Line3<Real>& line0, const Line3<Real>& line1) : mLine0(&line0), mLine1(&line1) {}

  Real Get();
  Real GetSquared();

  /// Of the last Get or GetSquared.
  const Vector3<Real>& GetClosestPoint0() const { return mClosestPoint0; }
  const Vector3<Real>& GetClosestPoint1() const { return mClosestPoint1; }
  Real GetLine0Parameter() const { return mLine0Parameter; }
  Real GetLine1Parameter() const { return mLine1Parameter; }

private:
  const Line3<Real>* mLine0;
  const Line3<Real>* mLine1;
  Vector3<Real> mClosestPoint0;
  Vector3<Real> mClosestPoint1;
  Real mLine0Parameter = Real(0);
  Real mLine1Parameter = Real(0);
};

extern template class DistLine3Line3<float>;
extern template class DistLine3Line3<double>;

} // namespace Wm4
