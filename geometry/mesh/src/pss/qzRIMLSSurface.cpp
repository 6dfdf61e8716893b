/*
 * Evaluates a surface by fitting a plane to the points whose support balls hold the query
 * position. fitPlane does the work, and the potential, gradient and projection queries all read
 * its plane. Repeating the fit lowers the weight of points whose normals differ from the current
 * estimate, which keeps sharp features.
 */
#include <qzMeshLib/qzRIMLSSurface.h>

#include "qzSupportWalk.h"

#include <qzMeshLib/SafeNormalize.h>

#include <Wm4/Math.h>

#include <cmath>
#include <limits>

using tVector = Wm4::Vector3<float>;
using tPlane = qzRIMLSSurface::qzAlgebraicPlane;

qzRIMLSSurface::qzRIMLSSurface(const qzPointSetQuery* pointSet) : qzPointSetSurface(pointSet) {}

float qzRIMLSSurface::GaussianWeightFunction(float a, float b) { return std::exp(-a / b); }

tPlane qzRIMLSSurface::fitPlane(const tVector& x, const tVector* normalHint) const {
  const qz::meshlib::tSurfacePoints points(*mPointSet);
  tVector g = normalHint ? *normalHint : tVector(0.0f, 0.0f, 0.0f);
  // Without a hint the first round uses an infinite sigma, so the exponent is 0 and normals do not
  // affect the weights. Later rounds compare against the mean normal just found.
  float sigma = normalHint ? mNormalSigma : std::numeric_limits<float>::infinity();
  float u0 = 0.0f;
  tVector u123(0.0f, 0.0f, 0.0f);
  for (std::uint32_t iteration = 0; iteration < mNoFitIterations; ++iteration) {
    unsigned count = 0;
    double W = 0.0, S = 0.0, N[3] = {0.0, 0.0, 0.0};
    const float sigma2 = sigma * sigma;
    points.forEachSupporting(x, [&](float d, float r, const tVector& p, const tVector& n) {
      const double w = double(std::exp(-(g - n).SquaredLength() / sigma2)) * WeightFunction(d / r);
      ++count;
      W += w;
      S -= w * double(n.Dot(p));
      for (int a = 0; a < 3; ++a) N[a] += w * double(n[a]);
    });
    // Normal weights that all vanish leave no plane, like too few points:
    // the previous estimate of the gradient stays.
    if (count < 4 || !(W > 0.0)) {
      u0 = points.outsidePotential(x);
      break;
    }
    u123 = tVector(float(N[0] / W), float(N[1] / W), float(N[2] / W));
    u0 = float(S / W);
    g = u123;
    sigma = mNormalSigma;
  }
  return tPlane(u0, u123);
}

float qzRIMLSSurface::computePotential(const tVector& x) const { return fitPlane(x, nullptr).eval(x); }

tVector qzRIMLSSurface::computeGradient(const tVector& x) const { return fitPlane(x, nullptr).getU123(); }

// One fit serves both results, where separate calls would fit twice. The gradient is scaled to
// unit length here, unlike in computeGradient; the plane keeps its own length for eval.
float qzRIMLSSurface::computePotentialAndGradient(const tVector& x, tVector& gradient) const {
  const tPlane plane = fitPlane(x, nullptr);
  gradient = plane.getU123();
  SafeNormalize(gradient);
  return plane.eval(x);
}

tVector qzRIMLSSurface::projectOntoSurface(const tVector& x, const tVector* normalHint, unsigned iterations) const {
  tVector y = x;
  for (unsigned i = 0; i < iterations; ++i) {
    const tPlane plane = fitPlane(y, normalHint);
    const float h = plane.getU123().SquaredLength();
    // Steps onto the fitted plane: normal (0, 0, 0.5) and offset -1 at z = 4 give potential 1 and
    // h 0.25, so z drops by 2. A zero normal gives no direction, and y is thrown to the far
    // negative end of the float range.
    if (h != 0.0f)
      y = y - plane.getU123() * (plane.eval(y) / h);
    else
      y = y - tVector(1.0f, 1.0f, 1.0f) * Wm4::Math<float>::MAX_REAL;
  }
  return y;
}
