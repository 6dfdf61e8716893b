#include "processing/qzPlacementSolve.h"

#include <Wm4/Math.h>

#include <cmath>
#include <emmintrin.h>

namespace {

bool generalSolve(const Wm4::Matrix4<float>& system, const Wm4::Vector4<float>& v,
                  Wm4::Vector4<float>& x) {
  const Wm4::Matrix4<float> inverse = system.Inverse();
  if (inverse == Wm4::Matrix4<float>::ZERO) return false;
  x = inverse * v;
  return true;
}

/// Whether all four values are finite: x - x is 0 exactly for finite x, NaN
/// for infinities and NaNs.
bool finite(__m128 values) {
  return _mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(values, values), _mm_setzero_ps())) == 0xF;
}

} // namespace

// The general inverse's own arithmetic with the products by the last row's
// zeros and one left out. While the entries and the 2 x 2 minors of rows 0
// and 1 are finite, each product left out is a zero, added to or taken from
// a sum: a nonzero result is the same to the bit, only a zero's sign may
// differ. Anything not finite (where a left-out 0 x infinity would be NaN)
// and any zero in the result go through the general inverse, which is rare
// outside symmetric flat regions and keeps every bit what it gives.
bool qz::meshlib::solvePlacement(const Wm4::Matrix4<float>& system, const Wm4::Vector4<float>& v,
                                 Wm4::Vector4<float>& x) {
  const float* e = system;
  const float* pull = v;
  if (!finite(_mm_loadu_ps(e)) || !finite(_mm_loadu_ps(e + 4)) || !finite(_mm_loadu_ps(e + 8)) ||
      !finite(_mm_loadu_ps(pull)))
    return generalSolve(system, v, x);
  const float a0 = e[0] * e[5] - e[1] * e[4];
  const float a1 = e[0] * e[6] - e[2] * e[4];
  const float a2 = e[0] * e[7] - e[3] * e[4];
  const float a3 = e[1] * e[6] - e[2] * e[5];
  const float a4 = e[1] * e[7] - e[3] * e[5];
  const float a5 = e[2] * e[7] - e[3] * e[6];
  if (!finite(_mm_setr_ps(a0, a1, a2, a3)) || !finite(_mm_setr_ps(a4, a5, 0.0f, 0.0f)))
    return generalSolve(system, v, x);
  // The minors of rows 2 and 3: b2 = e8, b4 = e9, b5 = e10, the others 0.
  const float determinant = a0 * e[10] - a1 * e[9] + a3 * e[8];
  if (std::fabs(determinant) <= Wm4::Math<float>::ZERO_TOLERANCE) return false;
  const float inverse = 1.0f / determinant;
  // The adjoint's rows 0 to 2 and its entry (3, 3); the rest of row 3 is 0.
  const float i0 = (e[5] * e[10] - e[6] * e[9]) * inverse;
  const float i1 = (-e[1] * e[10] + e[2] * e[9]) * inverse;
  const float i2 = a3 * inverse;
  const float i3 = (-e[9] * a5 + e[10] * a4 - e[11] * a3) * inverse;
  const float i4 = (-e[4] * e[10] + e[6] * e[8]) * inverse;
  const float i5 = (e[0] * e[10] - e[2] * e[8]) * inverse;
  const float i6 = -a1 * inverse;
  const float i7 = (e[8] * a5 - e[10] * a2 + e[11] * a1) * inverse;
  const float i8 = (e[4] * e[9] - e[5] * e[8]) * inverse;
  const float i9 = (-e[0] * e[9] + e[1] * e[8]) * inverse;
  const float i10 = a0 * inverse;
  const float i11 = (-e[8] * a4 + e[9] * a2 - e[11] * a0) * inverse;
  const float i15 = (e[8] * a3 - e[9] * a1 + e[10] * a0) * inverse;
  if (i0 == 0.0f && i1 == 0.0f && i2 == 0.0f && i3 == 0.0f && i4 == 0.0f && i5 == 0.0f &&
      i6 == 0.0f && i7 == 0.0f && i8 == 0.0f && i9 == 0.0f && i10 == 0.0f && i11 == 0.0f &&
      i15 == 0.0f)
    return false;
  const Wm4::Vector4<float> solved(i0 * v[0] + i1 * v[1] + i2 * v[2] + i3,
                                   i4 * v[0] + i5 * v[1] + i6 * v[2] + i7,
                                   i8 * v[0] + i9 * v[1] + i10 * v[2] + i11, i15);
  if (solved[0] == 0.0f || solved[1] == 0.0f || solved[2] == 0.0f || solved[3] == 0.0f)
    return generalSolve(system, v, x);
  x = solved;
  return true;
}
