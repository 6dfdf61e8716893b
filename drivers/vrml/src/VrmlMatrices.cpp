/*
 * Builds float rotation matrices and 4×4 products, each written to an out argument that is also
 * returned.
 */
#include "VrmlMatrices.h"

#include <cmath>

namespace qz {

Wm4::Matrix3<float>& vrmlRotationMatrix(Wm4::Matrix3<float>& out, const Wm4::Vector3<float>& axis,
                                        float angle) {
  const float x = axis[0], y = axis[1], z = axis[2];
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  // For axis (0, 0, 1) and a quarter turn, c = 0 and s = 1, so (1, 0, 0) turns to (0, 1, 0).
  out(0, 0) = x * x * t + c;
  out(0, 1) = x * y * t - z * s;
  out(0, 2) = x * z * t + y * s;
  out(1, 0) = x * y * t + z * s;
  out(1, 1) = y * y * t + c;
  out(1, 2) = y * z * t - x * s;
  out(2, 0) = x * z * t - y * s;
  out(2, 1) = y * z * t + x * s;
  out(2, 2) = z * z * t + c;
  return out;
}

Wm4::Matrix4<float>& vrmlMatrixProduct(const Wm4::Matrix4<float>& a, const Wm4::Matrix4<float>& b,
                                       Wm4::Matrix4<float>& out) {
  // Summed into a local, since writing to an out that is a or b would spoil later sums.
  Wm4::Matrix4<float> product(true);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a(i, k) * b(k, j);
      product(i, j) = sum;
    }
  out = product;
  return out;
}

} // namespace qz
