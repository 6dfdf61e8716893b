#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector2.h>

#include <vector>

namespace qz {

/// A curve y(x) through control points kept in increasing x, refined into a
/// dense polyline by ten passes of four-point interpolatory subdivision
/// (each inserted point is the cubic Lagrange interpolation of its four
/// neighbours at the midpoint: -1/16, 9/16, 9/16, -1/16), so n points give
/// (n - 1) * 1024 + 1 that pass through every control point. Lookups read
/// the polyline as a step function. A value; one thread at a time.
class QZSCENEGRAPH_EXPORT qzLagrangePolynome {
public:
  using tPoint = Wm4::Vector2<double>;

  /// Appends, sorts by x (equal x in no particular order), rebuilds; the
  /// index of the first point equal to the added one, -1 for a NaN point.
  int addPoint(const tPoint& point);
  /// Moves the point only when its new x stays strictly between its
  /// neighbours'; rebuilds either way. Nothing for an index out of range.
  void movePoint(int index, const tPoint& point);
  /// With at least three points: removes that point, or the last one for an
  /// index beyond count - 2. Rebuilds either way.
  void removePoint(int index);
  /// The subdivision stays as it was.
  void clearPoints() { mControlPoints.clear(); }
  /// Takes the points in their order (not sorted) and rebuilds.
  void initializePolynome(const std::vector<tPoint>& points);
  /// (-1, -1) for an index out of range.
  tPoint getControlPoint(int index) const;
  int getControlPointsNumber() const { return int(mControlPoints.size()); }
  const std::vector<tPoint>& getSubdividedPoints() const { return mSubdivided; }

  /// The y of the last subdivided point at or below x; below the first one
  /// (or for NaN) the first y, at or beyond the last one the last y. 0 while
  /// no subdivision was ever made (fewer than two points so far). The flag
  /// has no effect.
  double getValue(double x, bool flag = false) const;

private:
  void computeSubdivision();
  static void computeSubdivisionRecurse(const std::vector<tPoint>& input, std::vector<tPoint>& output);

  std::vector<tPoint> mControlPoints;
  std::vector<tPoint> mSubdivided;
};

} // namespace qz
