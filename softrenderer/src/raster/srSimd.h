#pragma once

// Four-lane helpers of the rasterisers (SSE2 only). The reciprocal and
// reciprocal-square-root estimates live here and nowhere else, behind the
// exact switch of srFastMath.

#include <emmintrin.h>

#include <cstdint>

namespace sr::impl {

/// The mode the stages run a frame with (srFastMath), read once per frame.
bool exactArithmetic();

/// 1 / x; the estimate refined by one Newton step, 2r - r^2 x, or exact.
inline __m128 reciprocalRefined(__m128 x, bool exact) {
  if (exact) return _mm_div_ps(_mm_set1_ps(1.0f), x);
  const __m128 r = _mm_rcp_ps(x);
  return _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(r, r), x));
}

/// 1 / x: the bare estimate, or exact.
inline __m128 reciprocalEstimate(__m128 x, bool exact) {
  return exact ? _mm_div_ps(_mm_set1_ps(1.0f), x) : _mm_rcp_ps(x);
}

/// 1 / sqrt(x): the bare estimate (about 12 bits), or exact.
inline __m128 reciprocalSqrtEstimate(__m128 x, bool exact) {
  return exact ? _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(x)) : _mm_rsqrt_ps(x);
}

/// 1 / sqrt(x): the estimate refined by one Newton step,
/// r (1.5 - 0.5 x r^2), or exact.
inline __m128 reciprocalSqrtRefined(__m128 x, bool exact) {
  if (exact) return _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(x));
  const __m128 r = _mm_rsqrt_ps(x);
  return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), x), _mm_mul_ps(r, r))));
}

inline __m128 madd(__m128 a, __m128 b, __m128 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }

/// Lanes whose sign bit is clear, as a four-bit mask.
inline int signClearMask(__m128 v) { return ~_mm_movemask_ps(v) & 0xF; }

/// Per lane, a where mask is set, b elsewhere.
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

} // namespace sr::impl
