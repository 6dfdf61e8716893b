#include "processing/qzPlacementSolve.h"

bool qz::meshlib::solvePlacementByInverse(__m128 row0, __m128 row1, __m128 row2, __m128 v, __m128& x) {
  Wm4::Matrix4<float> system(true);
  float* rows = system;
  _mm_storeu_ps(rows, row0);
  _mm_storeu_ps(rows + 4, row1);
  _mm_storeu_ps(rows + 8, row2);
  system(3, 3) = 1.0f;
  const Wm4::Matrix4<float> inverse = system.Inverse();
  if (inverse == Wm4::Matrix4<float>::ZERO) return false;
  Wm4::Vector4<float> pull;
  _mm_storeu_ps(static_cast<float*>(pull), v);
  const Wm4::Vector4<float> solved = inverse * pull;
  x = _mm_loadu_ps(static_cast<const float*>(solved));
  return true;
}

bool qz::meshlib::solvePlacement(const Wm4::Matrix4<float>& system, const Wm4::Vector4<float>& v,
                                 Wm4::Vector4<float>& x) {
  const float* rows = system;
  __m128 solved;
  if (!solvePlacement(_mm_loadu_ps(rows), _mm_loadu_ps(rows + 4), _mm_loadu_ps(rows + 8),
                      _mm_loadu_ps(static_cast<const float*>(v)), solved))
    return false;
  _mm_storeu_ps(static_cast<float*>(x), solved);
  return true;
}
