#pragma once

// The tile job's first look at the triangles of a leaf, four at a time:
// which of them a kernel could draw. A triangle is passed over only where
// its kernel would return before touching the tile, decided by the same
// single- and double-precision operations on the same screen positions, so
// the tile comes out bit for bit as if every triangle went to a kernel: a
// NaN position, a determinant of exactly zero, a back face while back faces
// are culled, and a box that misses the tile or holds no sample position.
// The last two are decided only where the kernel's box is the plain one (no
// vertex behind the eye, no vertex on the camera plane) and its bounds are
// small enough for exact integer floors; every other triangle goes to its
// kernel, which decides it as before.
//
// Most triangles of a far, dense model end here: a sub-pixel triangle
// rarely holds a sample position, and half of a closed surface faces away.
// Four at a time and without a branch per test, they cost a fraction of a
// kernel call each.

#include "srRasterizerPrivate.h"

#include <algorithm>
#include <cstdint>

namespace sr::impl {

/// floor(v) as integers, exact for |v| < 2^31 (SSE2 has no rounding
/// instruction): the truncation, less one where it lies above v.
inline __m128i floorToInt(__m128 v) {
  const __m128i t = _mm_cvttps_epi32(v);
  return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v)));
}

/// Of four triangles, lane l with its corner k at vertex index[k][l] of the
/// context's screen records, the lanes whose kernel could touch the tile,
/// as a four-bit mask (bit l for lane l).
template <bool orthographic, bool cullBackFaces>
[[gnu::always_inline]] inline int drawableLanes(const srRasterizer::tTriangleTileContext& context,
                                                const std::uint32_t (&index)[3][4]) {
  __m128 x[3], y[3], d[3];
  for (int k = 0; k < 3; ++k) {
    __m128 r0 = _mm_load_ps(context.screenRecords + 4 * std::size_t(index[k][0]));
    __m128 r1 = _mm_load_ps(context.screenRecords + 4 * std::size_t(index[k][1]));
    __m128 r2 = _mm_load_ps(context.screenRecords + 4 * std::size_t(index[k][2]));
    __m128 r3 = _mm_load_ps(context.screenRecords + 4 * std::size_t(index[k][3]));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x[k] = r0;
    y[k] = r1;
    d[k] = r2;
  }
  const __m128 zero = _mm_setzero_ps();

  // A NaN position: the kernel returns before it draws anything.
  __m128 unordered = zero;
  for (int k = 0; k < 3; ++k)
    unordered =
        _mm_or_ps(unordered, _mm_or_ps(_mm_cmpunord_ps(x[k], x[k]), _mm_cmpunord_ps(y[k], y[k])));
  const int nan = _mm_movemask_ps(unordered);

  // The determinant as the kernel forms it: differences in single
  // precision, widened; products and their difference in double.
  const __m128 a0 = _mm_sub_ps(y[1], y[2]), b0 = _mm_sub_ps(x[2], x[1]);
  const __m128 a1 = _mm_sub_ps(y[2], y[0]), b1 = _mm_sub_ps(x[0], x[2]);
  auto low = [](__m128 v) { return _mm_cvtps_pd(v); };
  auto high = [](__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); };
  const __m128d deltaLow = _mm_sub_pd(_mm_mul_pd(low(b1), low(a0)), _mm_mul_pd(low(b0), low(a1)));
  const __m128d deltaHigh =
      _mm_sub_pd(_mm_mul_pd(high(b1), high(a0)), _mm_mul_pd(high(b0), high(a1)));
  const __m128d zeroD = _mm_setzero_pd();
  const int degenerate = _mm_movemask_pd(_mm_cmpeq_pd(deltaLow, zeroD)) |
                         _mm_movemask_pd(_mm_cmpeq_pd(deltaHigh, zeroD)) << 2;

  // Lanes whose kernel takes the plain box and, for orientation, no vertex
  // behind the eye: every D positive (perspective), or any (orthographic).
  int plain = 0xF;
  if constexpr (!orthographic)
    plain = _mm_movemask_ps(_mm_and_ps(
        _mm_cmpgt_ps(d[0], zero), _mm_and_ps(_mm_cmpgt_ps(d[1], zero), _mm_cmpgt_ps(d[2], zero))));

  int backFacing = 0;
  if constexpr (cullBackFaces)
    backFacing = _mm_movemask_pd(_mm_cmplt_pd(deltaLow, zeroD)) |
                 _mm_movemask_pd(_mm_cmplt_pd(deltaHigh, zeroD)) << 2;

  const __m128 xMin = _mm_min_ps(x[0], _mm_min_ps(x[1], x[2])),
               xMax = _mm_max_ps(x[0], _mm_max_ps(x[1], x[2]));
  const __m128 yMin = _mm_min_ps(y[0], _mm_min_ps(y[1], y[2])),
               yMax = _mm_max_ps(y[0], _mm_max_ps(y[1], y[2]));
  const __m128 tileMax = _mm_set1_ps(float(context.tileMax));
  const int outside =
      _mm_movemask_ps(_mm_or_ps(_mm_or_ps(_mm_cmplt_ps(xMax, zero), _mm_cmpgt_ps(xMin, tileMax)),
                                _mm_or_ps(_mm_cmplt_ps(yMax, zero), _mm_cmpgt_ps(yMin, tileMax))));
  // Bounds within +-2^22 have exact integer floors.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 limit = _mm_set1_ps(4194304.0f);
  auto exactFloor = [&](__m128 v) { return _mm_cmplt_ps(_mm_and_ps(v, magnitude), limit); };
  const int bounded = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(exactFloor(xMin), exactFloor(xMax)),
                                                 _mm_and_ps(exactFloor(yMin), exactFloor(yMax))));
  // A sample position k with xMin < k <= xMax and one with yMin < k <= yMax.
  const __m128i holdsSample = _mm_and_si128(_mm_cmpgt_epi32(floorToInt(xMax), floorToInt(xMin)),
                                            _mm_cmpgt_epi32(floorToInt(yMax), floorToInt(yMin)));
  const int noSample = bounded & ~_mm_movemask_ps(_mm_castsi128_ps(holdsSample));

  const int dropped = nan | degenerate | (plain & (outside | noSample | backFacing));
  return ~dropped & 0xF;
}

/// Calls fn(t, i0, i1, i2), in the order of t, for the triangles t of
/// [first, first + count) whose kernel could touch the tile, with their
/// corners relative to vertexStart. The leaf's noVertices vertices (at
/// least one) are in the context's screen records; a triangle with a corner
/// past them is left out.
template <bool orthographic, bool cullBackFaces, class tFunction>
inline void forEachDrawableTriangle(const srRasterizer::tTriangleTileContext& context,
                                    const std::uint32_t* corners, std::uint32_t first,
                                    std::uint32_t count, std::uint32_t vertexStart,
                                    std::uint32_t noVertices, tFunction&& fn) {
  const std::uint32_t end = first + count;
  for (std::uint32_t base = first; base < end; base += 4) {
    const std::uint32_t lanes = std::min(4u, end - base);
    // Lanes without a triangle read vertex 0 and are masked out.
    std::uint32_t index[3][4] = {};
    int present = 0;
    for (std::uint32_t l = 0; l < lanes; ++l) {
      const std::uint32_t* corner = corners + 3 * std::size_t(base + l);
      const std::uint32_t i0 = corner[0] - vertexStart, i1 = corner[1] - vertexStart,
                          i2 = corner[2] - vertexStart;
      if (i0 >= noVertices || i1 >= noVertices || i2 >= noVertices) continue;
      index[0][l] = i0;
      index[1][l] = i1;
      index[2][l] = i2;
      present |= 1 << l;
    }
    if (present == 0) continue;
    for (int drawable = present & drawableLanes<orthographic, cullBackFaces>(context, index);
         drawable != 0; drawable &= drawable - 1) {
      const auto l = unsigned(__builtin_ctz(unsigned(drawable)));
      fn(base + l, index[0][l], index[1][l], index[2][l]);
    }
  }
}

} // namespace sr::impl
