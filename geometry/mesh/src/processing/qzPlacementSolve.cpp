/*
 * Solves the placement system through the general 4 x 4 inverse, for the inputs and results
 * solvePlacement hands over.
 */
#include "processing/qzPlacementSolve.h"

#include <Wm4/Matrix4.h>
#include <Wm4/Vector4.h>

bool qz::meshlib::solvePlacementByInverse(__m128 row0, __m128 row1, __m128 row2, __m128 v, __m128& x) {
  Wm4::Matrix4<float> system(true);
  float* rows = system;
  _mm_storeu_ps(rows, row0);
  _mm_storeu_ps(rows + 4, row1);
  _mm_storeu_ps(rows + 8, row2);
  system(3, 3) = 1.0f;
  const Wm4::Matrix4<float> inverse = system.Inverse();
  // Inverse() answers a singular system with the zero matrix; x stays unwritten, and place() then
  // takes the midpoint.
  if (inverse == Wm4::Matrix4<float>::ZERO) return false;
  Wm4::Vector4<float> pull;
  _mm_storeu_ps(static_cast<float*>(pull), v);
  const Wm4::Vector4<float> solved = inverse * pull;
  x = _mm_loadu_ps(static_cast<const float*>(solved));
  return true;
}
