#pragma once

// The nearest point of one triangle to a query point from the triangle's
// record, one lane at a time. The four-wide batch search repeats these steps
// with masks in the same order of operations, so both give the same floats.

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <Wm4/Vector3.h>

namespace qz::meshlib {

// The four-wide minimum and maximum: the second operand unless the first
// is strictly smaller (larger).
inline float laneMin(float a, float b) { return a < b ? a : b; }
inline float laneMax(float a, float b) { return a > b ? a : b; }

inline Wm4::Vector3<float> nearestTrianglePoint(const qzSurfacicDistanceField::tUVMatrix& m,
                                                const Wm4::Vector3<float>& a,
                                                const Wm4::Vector3<float>& b,
                                                const Wm4::Vector3<float>& c,
                                                const Wm4::Vector3<float>& q) {
  const float* r = m.r;
  const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const float wx = q[0] - a[0], wy = q[1] - a[1], wz = q[2] - a[2];
  const float s1 = ux * wx + uy * wy + uz * wz;
  const float s2 = vx * wx + vy * wy + vz * wz;
  float beta = r[5] * s1 - r[4] * s2;
  float gamma = r[3] * s2 - r[4] * s1;
  if (beta < 0.0f) {
    // Behind side AC. At an obtuse A the query may still project onto AB:
    // the weights of that side's foot, taken when they stay behind AC.
    bool onAB = false;
    if (m.isObtuse()) {
      const float gammaAB = beta * r[9] + gamma * r[10];
      const float betaAB = gammaAB * r[11];
      if (betaAB < 0.0f) {
        beta = betaAB;
        gamma = gammaAB;
        onAB = true;
      }
    }
    if (!onAB) {
      gamma = gamma + beta * r[6];
      beta = 0.0f;
    }
  }
  if (gamma < 0.0f) beta = beta + gamma * r[7];
  beta = laneMax(beta, 0.0f);
  float alpha = 1.0f - laneMax(gamma, 0.0f) - beta;
  if (alpha < 0.0f) beta = laneMin(laneMax(alpha * r[8] + beta, 0.0f), 1.0f);
  alpha = laneMax(alpha, 0.0f);
  const float rest = 1.0f - alpha - beta;
  return Wm4::Vector3<float>(alpha * a[0] + beta * b[0] + rest * c[0],
                             alpha * a[1] + beta * b[1] + rest * c[1],
                             alpha * a[2] + beta * b[2] + rest * c[2]);
}

} // namespace qz::meshlib
