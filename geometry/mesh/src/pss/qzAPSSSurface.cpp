/*
 * Fits an algebraic sphere, the field U0 + U123.x + U4 x.x, to the weighted points and normals
 * around a position and answers potential, gradient and projection queries from it. A fit belongs
 * to the position it was made for, so each query calls fitSphere anew, and projectOntoSurface
 * alternates fitting and projecting. U4 = 0 describes a plane, which has no centre or radius.
 */
#include <qzMeshLib/qzAPSSSurface.h>

#include "qzSupportWalk.h"

#include <qzMeshLib/SafeNormalize.h>

#include <cmath>
#include <limits>

using tVector = Wm4::Vector3<float>;
using tSphere = qzAPSSSurface::qzAlgebraicSphere;

float tSphere::getRadius() const {
  const tVector c = getCenter();
  return std::sqrt(c.SquaredLength() - mU0 / mU4);
}

// The scale makes the field (r r - |x - c|^2) / 2, positive inside and zero on the sphere. Centre
// 0 and r = 2 give U0 = 2, from which getRadius returns sqrt(0 + 2 / 0.5) = 2.
tSphere& tSphere::setCenterRadius(const tVector& c, float r) {
  mU123 = c;
  mU4 = -0.5f;
  mU0 = -0.5f * (c.SquaredLength() - r * r);
  return *this;
}

void tSphere::normalize() {
  const float sum = mU0 * mU0 + mU123.SquaredLength() + mU4 * mU4;
  mU0 /= sum;
  mU123 /= sum;
  mU4 /= sum;
}

tVector tSphere::getProjectDirection(const tVector& y) const {
  const tVector g = geometricGradientAt(y);
  const float length = g.Length();
  // A gradient of length 0.0001 or less is returned unscaled, so the result is not always a unit
  // vector.
  return length > 0.0001f ? g / length : g;
}

// The length to go from y along g to reach the surface, where g is the gradient U123 + 2 U4 y and
// must not be zero. Nothing is divided by U4, so a plane works too and gives -(U0 + b) / |g|. For
// U0 = 2, U123 = 0, U4 = -0.5 and y = (3, 0, 0), g is (-3, 0, 0) and the result 1.
float tSphere::signedDistance(const tVector& y, const tVector& g) const {
  const float gLength = g.Length();
  const float b = mU123.Dot(y);
  const float S = mU123.SquaredLength();
  const float D = std::sqrt(S - 4.0f * mU4 * mU0);
  return 2.0f * ((mU4 * y.SquaredLength() + b) * S / (gLength * gLength) - mU0) / (D + S / gLength) -
         (g.Dot(y) + b) / gLength;
}

float tSphere::distanceToSurface(const tVector& y) const {
  if (std::isinf(mU0)) return std::numeric_limits<float>::infinity();
  return std::fabs(signedDistance(y, geometricGradientAt(y)));
}

tVector tSphere::projectOntoSphere(const tVector& y) const {
  const tVector g = geometricGradientAt(y);
  return y + (signedDistance(y, g) / g.Length()) * g;
}

bool tSphere::intersectRay(const tVector& o, const tVector& d, float& t) const {
  const float a = mU4 * d.SquaredLength();
  const float b = 2.0f * mU4 * o.Dot(d) + mU123.Dot(d);
  const float c = eval(o);
  const float delta = b * b - 4.0f * a * c;
  const float root = std::sqrt(delta);
  // Adding b and root with equal signs avoids cancellation; the other root follows as c / q. A
  // negative delta turns both roots into NaN, which the isnan test below reports as a miss.
  const float q = b > 0.0f ? -0.5f * (b + root) : -0.5f * (b - root);
  const float r1 = q / a, r2 = c / q;
  const float low = r2 > r1 ? r1 : r2;
  const float high = r2 > r1 ? r2 : r1;
  if (std::isnan(low)) return false;
  t = low;
  // The nearer hit may lie behind o, and then the farther one is taken; t stays negative when both
  // lie behind.
  if (!std::isnan(high) && low < 0.0f) t = high;
  return true;
}

qzAPSSSurface::qzAPSSSurface(const qzPointSetQuery* pointSet) : qzPointSetSurface(pointSet) {}

tSphere qzAPSSSurface::fitSphere(const tVector& x) const {
  const qz::meshlib::tSurfacePoints points(*mPointSet);
  // Sums in double: Q - P.P / W cancels badly in single precision.
  unsigned count = 0;
  double W = 0.0, Q = 0.0, R = 0.0, P[3] = {0.0, 0.0, 0.0}, N[3] = {0.0, 0.0, 0.0};
  points.forEachSupporting(x, [&](float d, float r, const tVector& p, const tVector& n) {
    const double w = WeightFunction(d / r);
    ++count;
    W += w;
    Q += w * double(p.SquaredLength());
    R += w * double(p.Dot(n));
    for (int a = 0; a < 3; ++a) {
      P[a] += w * double(p[a]);
      N[a] += w * double(n[a]);
    }
  });
  const double PN = P[0] * N[0] + P[1] * N[1] + P[2] * N[2];
  const double PP = P[0] * P[0] + P[1] * P[1] + P[2] * P[2];
  // W times the weighted variance of the positions. W = 0 makes it NaN, which the negated
  // comparisons below catch.
  const double spread = Q - PP / W;
  // Vanishing weights or coincident weighted positions leave nothing to
  // fit: such a point is treated as unsupported rather than giving
  // infinite or NaN coefficients.
  if (count < 4 || !(W > 0.0) || !(spread > 0.0))
    return tSphere(points.outsidePotential(x), tVector(0.0f, 0.0f, 0.0f), 0.0f);
  // U4 comes first, as the other coefficients build on it. Equal normals make R equal to PN / W,
  // so U4 is 0 and the fit a plane.
  const double u4 = 0.5 * (R - PN / W) / spread;
  double u123[3];
  for (int a = 0; a < 3; ++a) u123[a] = (N[a] - 2.0 * u4 * P[a]) / W;
  // This choice makes the weighted mean of the field over the points zero.
  const double u0 = -(P[0] * u123[0] + P[1] * u123[1] + P[2] * u123[2] + Q * u4) / W;
  return tSphere(float(u0), tVector(float(u123[0]), float(u123[1]), float(u123[2])), float(u4));
}

float qzAPSSSurface::computePotential(const tVector& x) const { return fitSphere(x).eval(x); }

tVector qzAPSSSurface::computeGradient(const tVector& x) const { return fitSphere(x).geometricGradientAt(x); }

// One fit serves both results; the gradient is normalised here, unlike that of computeGradient.
float qzAPSSSurface::computePotentialAndGradient(const tVector& x, tVector& gradient) const {
  const tSphere sphere = fitSphere(x);
  gradient = sphere.geometricGradientAt(x);
  SafeNormalize(gradient);
  return sphere.eval(x);
}

tVector qzAPSSSurface::projectOntoSurface(const tVector& x, const tVector*, unsigned iterations) const {
  tVector y = x;
  for (unsigned i = 0; i < iterations; ++i) {
    const tSphere sphere = fitSphere(y);
    if (sphere.isInvalid()) return tVector(0.0f, 0.0f, 0.0f);
    // x at the sphere's centre has no direction to move in: y stays.
    if (sphere.geometricGradientAt(x).SquaredLength() == 0.0f) break;
    // Each round refits at y but projects x again, so the result stays tied to x and does not
    // drift along the surface.
    y = sphere.projectOntoSphere(x);
  }
  return y;
}
