#include <Wm4/ApprLineFit3.h>
#include <Wm4/DistLine3Line3.h>
#include <Wm4/DistTriangle3Triangle3.h>
#include <Wm4/DistVector3Triangle3.h>

#include "Wm5Conversions.h"

#include <Wm5ApprLineFit3.h>
#include <Wm5DistLine3Line3.h>
#include <Wm5DistPoint3Triangle3.h>
#include <Wm5DistTriangle3Triangle3.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace Wm4 {

// Wild Magic 5's queries keep pointers to their arguments, so the converted
// values are locals that outlive them.

template <typename Real> Real DistLine3Line3<Real>::GetSquared() {
  const Wm5::Line3<Real> line0 = wm5::toWm5(*mLine0);
  const Wm5::Line3<Real> line1 = wm5::toWm5(*mLine1);
  Wm5::DistLine3Line3<Real> query(line0, line1);
  const Real squared = query.GetSquared();
  mClosestPoint0 = wm5::fromWm5(query.GetClosestPoint0());
  mClosestPoint1 = wm5::fromWm5(query.GetClosestPoint1());
  mLine0Parameter = query.GetLine0Parameter();
  mLine1Parameter = query.GetLine1Parameter();
  return squared;
}

template <typename Real> Real DistLine3Line3<Real>::Get() { return Math<Real>::Sqrt(GetSquared()); }

template <typename Real> Real DistVector3Triangle3<Real>::GetSquared() {
  const Wm5::Vector3<Real> point = wm5::toWm5(*mVector);
  const Wm5::Triangle3<Real> triangle = wm5::toWm5(*mTriangle);
  Wm5::DistPoint3Triangle3<Real> query(point, triangle);
  const Real squared = query.GetSquared();
  mClosestPoint0 = wm5::fromWm5(query.GetClosestPoint0());
  mClosestPoint1 = wm5::fromWm5(query.GetClosestPoint1());
  for (int i = 0; i < 3; ++i) mBary[i] = query.GetTriangleBary(i);
  return squared;
}

template <typename Real> Real DistVector3Triangle3<Real>::Get() { return Math<Real>::Sqrt(GetSquared()); }

namespace {

/// The longest side of a triangle, squared, in double.
template <typename Real> double longestSideSquared(const Triangle3<Real>& t) {
  double longest = 0.0;
  for (int i = 0; i < 3; ++i) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double d = double(t.V[(i + 1) % 3][k]) - double(t.V[i][k]);
      sum += d * d;
    }
    longest = std::max(longest, sum);
  }
  return longest;
}

/// e such that 2^e times the longest side of the smaller triangle (of those
/// that are not a point) lies in [1, 2); 0 for two points.
template <typename Real> int scaleExponent(const Triangle3<Real>& a, const Triangle3<Real>& b) {
  const double la = longestSideSquared(a), lb = longestSideSquared(b);
  const double smaller = la > 0.0 && (lb == 0.0 || la < lb) ? la : lb;
  return smaller > 0.0 ? -std::ilogb(std::sqrt(smaller)) : 0;
}

bool isPoint(const Wm5::Triangle3<double>& t) { return t.V[0] == t.V[1] && t.V[0] == t.V[2]; }

// Wild Magic 5 measures a triangle collapsed to a point by its edges, which
// have no direction: its weights come out as 0 / 0, and the distance misses
// the inside of the other triangle (measured: 8 % of random pairs too far).
// A point is therefore measured as a point, its weight all on its first
// corner.
double pointDistanceSquared(const Wm5::Triangle3<double>& triangle0, const Wm5::Triangle3<double>& triangle1,
                            double (&bary0)[3], double (&bary1)[3]) {
  const bool point0 = isPoint(triangle0), point1 = isPoint(triangle1);
  double squared = 0.0;
  double weights[3] = {1.0, 0.0, 0.0};
  if (point0 && point1) {
    squared = (triangle1.V[0] - triangle0.V[0]).SquaredLength();
  } else {
    Wm5::DistPoint3Triangle3<double> query(point0 ? triangle0.V[0] : triangle1.V[0], point0 ? triangle1 : triangle0);
    squared = query.GetSquared();
    for (int i = 0; i < 3; ++i) weights[i] = query.GetTriangleBary(i);
  }
  for (int i = 0; i < 3; ++i) {
    bary0[i] = point0 ? (i == 0 ? 1.0 : 0.0) : weights[i];
    bary1[i] = point1 ? (i == 0 ? 1.0 : 0.0) : weights[i];
  }
  return squared;
}

} // namespace

// Wild Magic 5 decides its parallel and degenerate cases against a fixed
// zero tolerance, which in single precision is coarse next to the gaps of
// parts that nearly touch: measured on pairs about 0.001 apart, 0.3 % of
// its float answers were 0 or several percent off. Every precision is
// therefore answered by the double query (it costs the same), then rounded.
template <typename Real> double DistTriangle3Triangle3<Real>::compute() {
  // Debian builds Wild Magic 5 with its assertions on, and a coordinate
  // that is not finite makes it take the root of a NaN and abort.
  for (const Triangle3<Real>* triangle : {mTriangle0, mTriangle1})
    for (const Vector3<Real>& corner : triangle->V)
      for (int k = 0; k < 3; ++k)
        if (!std::isfinite(corner[k])) {
          for (int i = 0; i < 3; ++i) mBary0[i] = mBary1[i] = Real(0);
          return std::numeric_limits<double>::quiet_NaN();
        }
  // Wild Magic 5 also takes a triangle for a segment when the cross product
  // of its edges, which grows with the square of its size, is below a fixed
  // 1e-8, and then misses crossings: pairs with sides of 0.01 were wrong
  // about once in a thousand, with sides of 0.001 once in fifty, with sides
  // of 1e-4 nearly always (0 for a gap). The pair is therefore scaled by a
  // power of two, which is exact, so that the smaller triangle's longest
  // side lies in [1, 2); the weights do not change and the squared distance
  // scales back exactly.
  const int exponent = scaleExponent(*mTriangle0, *mTriangle1);
  const double scale = std::ldexp(1.0, exponent);
  const Wm5::Triangle3<double> triangle0 = wm5::toWm5Double(*mTriangle0, scale);
  const Wm5::Triangle3<double> triangle1 = wm5::toWm5Double(*mTriangle1, scale);
  if (isPoint(triangle0) || isPoint(triangle1)) {
    double bary0[3], bary1[3];
    const double squared = pointDistanceSquared(triangle0, triangle1, bary0, bary1);
    for (int i = 0; i < 3; ++i) {
      mBary0[i] = Real(bary0[i]);
      mBary1[i] = Real(bary1[i]);
    }
    return std::ldexp(squared, -2 * exponent);
  }
  Wm5::DistTriangle3Triangle3<double> query(triangle0, triangle1);
  const double squared = std::ldexp(query.GetSquared(), -2 * exponent);
  for (int i = 0; i < 3; ++i) {
    mBary0[i] = Real(query.GetTriangleBary0(i));
    mBary1[i] = Real(query.GetTriangleBary1(i));
  }
  return squared;
}


template <typename Real> Real DistTriangle3Triangle3<Real>::GetSquared() { return Real(compute()); }

template <typename Real> Real DistTriangle3Triangle3<Real>::Get() { return Real(std::sqrt(compute())); }

template <typename Real> Line3<Real> OrthogonalLineFit3(int numPoints, const Vector3<Real>* points) {
  const auto converted = wm5::toWm5Points(numPoints, points);
  const Wm5::Line3<Real> line = Wm5::OrthogonalLineFit3(numPoints, converted.data());
  return Line3<Real>(wm5::fromWm5(line.Origin), wm5::fromWm5(line.Direction));
}

template class DistLine3Line3<float>;
template class DistLine3Line3<double>;
template class DistVector3Triangle3<float>;
template class DistVector3Triangle3<double>;
template class DistTriangle3Triangle3<float>;
template class DistTriangle3Triangle3<double>;
template Line3<float> OrthogonalLineFit3<float>(int, const Vector3<float>*);
template Line3<double> OrthogonalLineFit3<double>(int, const Vector3<double>*);

} // namespace Wm4
