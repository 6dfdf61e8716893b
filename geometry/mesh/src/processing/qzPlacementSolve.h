#pragma once

// The quadric metric's placement solve, apart so that the tests can hold it
// against the general 4 x 4 inverse it stands in for.

#include <Wm4/Math.h>

#include <cmath>
#include <emmintrin.h>

namespace qz::meshlib {

/// S.Inverse() * v itself, S's rows 0 to 2 given in lanes and its last row
/// (0, 0, 0, 1): the rare cases of the solve below.
bool solvePlacementByInverse(__m128 row0, __m128 row1, __m128 row2, __m128 v, __m128& x);

/// x = S^-1 v for a system S whose last row is (0, 0, 0, 1), its rows 0 to
/// 2 given in lanes, and a v whose last entry is 1; false where S.Inverse()
/// is the zero matrix (x is then left as it was). x is S.Inverse() * v to
/// the bit, zeros' signs included; input that is not finite is solved by
/// that product itself.
///
/// It takes the general inverse's own arithmetic less the products by the
/// last row's zeros and one, each lane of a step the same operations on
/// other entries. While the entries and the 2 x 2 minors of rows 0 and 1
/// are finite, each product left out is a zero, added to or taken from a
/// sum: a nonzero result is the same to the bit, only a zero's sign may
/// differ. Anything not finite (where a left-out 0 x infinity would be NaN)
/// and any zero in the result go through the general inverse, which is
/// rare outside symmetric flat regions and keeps every bit what it gives.
/// A difference is taken as the sum with the negated product, which IEEE
/// arithmetic rounds the same.
inline bool solvePlacement(__m128 row0, __m128 row1, __m128 row2, __m128 v, __m128& x) {
  const __m128 zero = _mm_setzero_ps();
  // x - x is 0 exactly for finite x, NaN for infinities and NaNs, and a sum
  // with a NaN is NaN.
  const __m128 spread = _mm_add_ps(_mm_add_ps(_mm_sub_ps(row0, row0), _mm_sub_ps(row1, row1)),
                                   _mm_add_ps(_mm_sub_ps(row2, row2), _mm_sub_ps(v, v)));
  if (_mm_movemask_ps(_mm_cmpeq_ps(spread, zero)) != 0xF) return solvePlacementByInverse(row0, row1, row2, v, x);
  // Rows 0 and 1 are (e0, e1, e2, e3) and (e4, e5, e6, e7), row 2
  // (e8, e9, e10, e11). Their minors: low (a0, a1, a2, a3), high
  // (a4, a5, a4, a5).
  const __m128 low = _mm_sub_ps(
      _mm_mul_ps(_mm_shuffle_ps(row0, row0, _MM_SHUFFLE(1, 0, 0, 0)), _mm_shuffle_ps(row1, row1, _MM_SHUFFLE(2, 3, 2, 1))),
      _mm_mul_ps(_mm_shuffle_ps(row0, row0, _MM_SHUFFLE(2, 3, 2, 1)), _mm_shuffle_ps(row1, row1, _MM_SHUFFLE(1, 0, 0, 0))));
  const __m128 high = _mm_sub_ps(
      _mm_mul_ps(_mm_shuffle_ps(row0, row0, _MM_SHUFFLE(2, 1, 2, 1)), _mm_shuffle_ps(row1, row1, _MM_SHUFFLE(3, 3, 3, 3))),
      _mm_mul_ps(_mm_shuffle_ps(row0, row0, _MM_SHUFFLE(3, 3, 3, 3)), _mm_shuffle_ps(row1, row1, _MM_SHUFFLE(2, 1, 2, 1))));
  const __m128 minorsSpread = _mm_add_ps(_mm_sub_ps(low, low), _mm_sub_ps(high, high));
  if (_mm_movemask_ps(_mm_cmpeq_ps(minorsSpread, zero)) != 0xF)
    return solvePlacementByInverse(row0, row1, row2, v, x);
  // The minors of rows 2 and 3: e8, e9 and e10, the others 0.
  alignas(16) float a[4], e[4];
  _mm_store_ps(a, low);
  _mm_store_ps(e, row2);
  const float determinant = a[0] * e[2] - a[1] * e[1] + a[3] * e[0];
  if (std::fabs(determinant) <= Wm4::Math<float>::ZERO_TOLERANCE) return false;
  const __m128 inverse = _mm_set1_ps(1.0f / determinant);
  // Signs of the lanes given (-0 flips them).
  const __m128 flip02 = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f), flip1 = _mm_setr_ps(0.0f, -0.0f, 0.0f, 0.0f);
  const __m128 flip13 = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f), flip023 = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
  // The inverse by columns, lane 3 of the first three cleared: column 0
  // (e5 e10 - e6 e9, -e4 e10 + e6 e8, e4 e9 - e5 e8), column 1
  // (-e1 e10 + e2 e9, e0 e10 - e2 e8, -e0 e9 + e1 e8), column 2
  // (a3, -a1, a0), column 3 (-e9 a5 + e10 a4 - e11 a3,
  // e8 a5 - e10 a2 + e11 a1, -e8 a4 + e9 a2 - e11 a0, e8 a3 - e9 a1 + e10 a0),
  // each times 1 / determinant.
  const __m128 keep3 = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 e10e10e9 = _mm_shuffle_ps(row2, row2, _MM_SHUFFLE(0, 1, 2, 2));
  const __m128 e9e8e8 = _mm_shuffle_ps(row2, row2, _MM_SHUFFLE(0, 0, 0, 1));
  const __m128 column0 = _mm_and_ps(
      keep3, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(row1, row1, _MM_SHUFFLE(0, 0, 0, 1)), flip1), e10e10e9),
                                   _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(row1, row1, _MM_SHUFFLE(0, 1, 2, 2)), flip02), e9e8e8)),
                        inverse));
  const __m128 column1 = _mm_and_ps(
      keep3, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(row0, row0, _MM_SHUFFLE(0, 0, 0, 1)), flip02), e10e10e9),
                                   _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(row0, row0, _MM_SHUFFLE(0, 1, 2, 2)), flip1), e9e8e8)),
                        inverse));
  const __m128 column2 =
      _mm_and_ps(keep3, _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(low, low, _MM_SHUFFLE(0, 0, 1, 3)), flip1), inverse));
  const __m128 a4a4a3a3 = _mm_shuffle_ps(high, low, _MM_SHUFFLE(3, 3, 0, 0));
  const __m128 a5a5a4a3 = _mm_shuffle_ps(high, a4a4a3a3, _MM_SHUFFLE(2, 1, 1, 1));
  const __m128 a4a4a2a2 = _mm_shuffle_ps(high, low, _MM_SHUFFLE(2, 2, 0, 0));
  const __m128 a4a2a2a1 = _mm_shuffle_ps(a4a4a2a2, low, _MM_SHUFFLE(1, 2, 2, 0));
  const __m128 a3a1a0a0 = _mm_shuffle_ps(low, low, _MM_SHUFFLE(0, 0, 1, 3));
  const __m128 column3 = _mm_mul_ps(
      _mm_add_ps(
          _mm_add_ps(_mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(row2, row2, _MM_SHUFFLE(0, 0, 0, 1)), flip023), a5a5a4a3),
                     _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(row2, row2, _MM_SHUFFLE(1, 1, 2, 2)), flip13), a4a2a2a1)),
          _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(row2, row2, _MM_SHUFFLE(2, 3, 3, 3)), flip023), a3a1a0a0)),
      inverse);
  // Every entry kept zero: the inverse is the zero matrix.
  const __m128 zeros = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(column0, zero), _mm_cmpeq_ps(column1, zero)),
                                  _mm_and_ps(_mm_cmpeq_ps(column2, zero), _mm_cmpeq_ps(column3, zero)));
  if (_mm_movemask_ps(zeros) == 0xF) return false;
  // Row by row i0 v0 + i1 v1 + i2 v2 + i3; the last lane is i15 but where
  // that is zero, which goes to the general inverse.
  const __m128 solved = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(column0, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0))),
                            _mm_mul_ps(column1, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)))),
                 _mm_mul_ps(column2, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)))),
      column3);
  if (_mm_movemask_ps(_mm_cmpeq_ps(solved, zero)) != 0) return solvePlacementByInverse(row0, row1, row2, v, x);
  x = solved;
  return true;
}

} // namespace qz::meshlib
