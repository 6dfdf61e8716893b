/*
 * Holds the base surface's combined potential and gradient query, which evaluates the two
 * separately, and the weight falloff used by the fits.
 */
#include <qzMeshLib/qzPointSetSurface.h>

#include <algorithm>

qzPointSetSurface::qzPointSetSurface(const qzPointSetQuery* pointSet) : mPointSet(pointSet) {}

float qzPointSetSurface::computePotentialAndGradient(const Wm4::Vector3<float>& x,
                                                     Wm4::Vector3<float>& gradient) const {
  gradient = computeGradient(x);
  return computePotential(x);
}

// Computes (1 - t^2)^4, which reaches 0 at |t| = 1 and stays there: t = 0.5 gives 0.75^4, about
// 0.316.
float qzPointSetSurface::WeightFunction(float t) {
  const float u = 1.0f - std::min(t * t, 1.0f);
  const float u2 = u * u;
  return u2 * u2;
}
