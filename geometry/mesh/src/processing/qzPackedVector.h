#pragma once

// Three-float vectors in the lanes of an SSE register, for the orientation
// tests of the edge collapses that run many times a collapse. Each lane
// takes the operations Wm4::Vector3 would, in its order, so the results are
// the same to the bit.

#include <Wm4/Vector3.h>

#include <xmmintrin.h>

namespace qz::meshlib {

/// (x, y, z, 0).
inline __m128 packed(const Wm4::Vector3<float>& p) { return _mm_setr_ps(p[0], p[1], p[2], 0.0f); }

/// a x b as Wm4::Vector3::Cross takes it: lane by lane the two products and
/// their difference.
inline __m128 packedCross(__m128 a, __m128 b) {
  const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)), aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1)), bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
  return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}

/// The dot product of the first three lanes, summed as Wm4's Dot sums it.
inline float packedDot(__m128 a, __m128 b) {
  const __m128 products = _mm_mul_ps(a, b);
  const __m128 y = _mm_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 z = _mm_movehl_ps(products, products);
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(products, y), z));
}

} // namespace qz::meshlib
