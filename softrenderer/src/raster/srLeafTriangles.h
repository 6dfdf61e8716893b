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
// kernel, which decides it as before. A small triangle whose box holds a
// sample position is passed over too when it covers none, decided with a
// margin wider than every rounding of the kernel (missesEverySample).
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

/// Of four small triangles (lane l with corners (x[k], y[k]) and the
/// determinant delta its kernel forms), the lanes whose kernel covers no
/// sample position of the tile: a four-bit mask. It is decided with a
/// margin, never by the rounding: a lane is named only where every sample
/// the kernel could cover, even through its guard band and its
/// single-precision descent, lies outside some edge by more than both. Only
/// lanes with a plain box (no vertex behind the eye) that passed the other
/// tests may be named; the others' bits mean nothing.
///
/// The kernel covers sample p only if s e_k(p) >= -m_k for each edge k,
/// where e_k is the edge function of its single-precision differences
/// (a_k, b_k), s the sign of the determinant and m_k = 2^-15 (|a_k| + |b_k|)
/// (T + 16) for a tile of side T. With M_k = (|a_k| + |b_k|) (T + 16), the
/// kernel's guard band is under 2^-18 M_k (an eighth of m_k), the roundings
/// of its descent over a box this small (a dozen, each relative to a value
/// under M_k) under 2^-20 M_k, and e_k evaluated in single precision about
/// a corner is off by under 2^-22 M_k. Such a sample has
/// barycentric coordinates above -2^-17 (|a| + |b|)max (T + 16) / |delta|,
/// so it lies within a quarter of r = 2^-14 (|a| + |b|)max (T + 16) W / |delta|
/// of the triangle's box (W its larger side): the samples of the box widened
/// by r (and by 2^-10 for the roundings of the widening) are the only
/// candidates, and a lane with at most two of them a side is decided on
/// them. Edges shorter than 2^-10 and boxes far from the tile are left to
/// the kernel.
[[gnu::always_inline]] inline int
missesEverySample(const srRasterizer::tTriangleTileContext& context, const __m128 (&x)[3],
                  const __m128 (&y)[3], __m128d deltaLow, __m128d deltaHigh) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  // The kernel's edge k runs from corner first[k] to second[k].
  static constexpr int first[3] = {1, 2, 0}, second[3] = {2, 0, 1};
  const __m128 deltaF = _mm_movelh_ps(_mm_cvtpd_ps(deltaLow), _mm_cvtpd_ps(deltaHigh));
  const __m128 sign = _mm_andnot_ps(magnitude, deltaF);
  const __m128 reach = _mm_set1_ps(float(context.tileMax) + 17.0f);
  // margin[k] is -m_k.
  __m128 a[3], b[3], margin[3], largest = zero, smallest = _mm_set1_ps(INFINITY);
  for (int k = 0; k < 3; ++k) {
    const int i = first[k], j = second[k];
    a[k] = _mm_xor_ps(_mm_sub_ps(y[i], y[j]), sign);
    b[k] = _mm_xor_ps(_mm_sub_ps(x[j], x[i]), sign);
    const __m128 g = _mm_add_ps(_mm_and_ps(a[k], magnitude), _mm_and_ps(b[k], magnitude));
    margin[k] = _mm_mul_ps(_mm_mul_ps(g, reach), _mm_set1_ps(-0x1p-15f));
    largest = _mm_max_ps(largest, g);
    smallest = _mm_min_ps(smallest, g);
  }
  const __m128 xMin = _mm_min_ps(x[0], _mm_min_ps(x[1], x[2])),
               xMax = _mm_max_ps(x[0], _mm_max_ps(x[1], x[2]));
  const __m128 yMin = _mm_min_ps(y[0], _mm_min_ps(y[1], y[2])),
               yMax = _mm_max_ps(y[0], _mm_max_ps(y[1], y[2]));
  const __m128 side = _mm_max_ps(_mm_sub_ps(xMax, xMin), _mm_sub_ps(yMax, yMin));
  const __m128 r = _mm_add_ps(
      _mm_div_ps(_mm_mul_ps(_mm_mul_ps(largest, reach), _mm_mul_ps(side, _mm_set1_ps(0x1.04p-14f))),
                 _mm_and_ps(deltaF, magnitude)),
      _mm_set1_ps(0x1p-10f));
  // Near the tile, with edges of some length and a narrow widening; NaN
  // comparisons fail, so such a lane is not decided here.
  const __m128 near = _mm_set1_ps(4096.0f);
  const __m128 eligible = _mm_and_ps(
      _mm_and_ps(_mm_cmple_ps(r, _mm_set1_ps(0.5f)), _mm_cmpge_ps(smallest, _mm_set1_ps(0x1p-10f))),
      _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(xMin, magnitude), near),
                            _mm_cmplt_ps(_mm_and_ps(xMax, magnitude), near)),
                 _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(yMin, magnitude), near),
                            _mm_cmplt_ps(_mm_and_ps(yMax, magnitude), near))));
  int decided = _mm_movemask_ps(eligible);
  if (decided == 0) return 0;
  // The candidates: x0 <= X <= x1 and y0 <= Y <= y1 (ceilings by floors of
  // the negated bounds).
  const __m128i x0 = _mm_sub_epi32(_mm_setzero_si128(), floorToInt(_mm_sub_ps(r, xMin)));
  const __m128i x1 = floorToInt(_mm_add_ps(xMax, r));
  const __m128i y0 = _mm_sub_epi32(_mm_setzero_si128(), floorToInt(_mm_sub_ps(r, yMin)));
  const __m128i y1 = floorToInt(_mm_add_ps(yMax, r));
  const __m128i columns = _mm_sub_epi32(x1, x0), rows = _mm_sub_epi32(y1, y0); // count - 1
  const __m128i oneI = _mm_set1_epi32(1);
  const int empty = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(
      _mm_cmplt_epi32(columns, _mm_setzero_si128()), _mm_cmplt_epi32(rows, _mm_setzero_si128()))));
  const int few = ~_mm_movemask_ps(_mm_castsi128_ps(
                      _mm_or_si128(_mm_cmpgt_epi32(columns, oneI), _mm_cmpgt_epi32(rows, oneI)))) &
                  0xF;
  decided &= empty | few;
  if (decided == 0) return 0;
  const __m128 fx0 = _mm_cvtepi32_ps(x0), fy0 = _mm_cvtepi32_ps(y0);
  const __m128 hasX1 = _mm_castsi128_ps(_mm_cmpgt_epi32(columns, _mm_setzero_si128()));
  const __m128 hasY1 = _mm_castsi128_ps(_mm_cmpgt_epi32(rows, _mm_setzero_si128()));
  __m128 reached = zero;
  for (int c = 0; c < 4; ++c) {
    const __m128 px = (c & 1) ? _mm_add_ps(fx0, one) : fx0,
                 py = (c & 2) ? _mm_add_ps(fy0, one) : fy0;
    __m128 inside = (c & 1) ? hasX1 : _mm_castsi128_ps(_mm_set1_epi32(-1));
    if (c & 2) inside = _mm_and_ps(inside, hasY1);
    for (int k = 0; k < 3; ++k) {
      const int i = first[k];
      const __m128 e = _mm_add_ps(_mm_mul_ps(a[k], _mm_sub_ps(px, x[i])),
                                  _mm_mul_ps(b[k], _mm_sub_ps(py, y[i])));
      inside = _mm_and_ps(inside, _mm_cmpge_ps(e, margin[k]));
    }
    reached = _mm_or_ps(reached, inside);
  }
  return decided & (empty | ~_mm_movemask_ps(reached)) & 0xF;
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
  const int uncovered =
      plain & bounded & ~dropped & 0xF ? missesEverySample(context, x, y, deltaLow, deltaHigh) : 0;
  return ~(dropped | (plain & bounded & uncovered)) & 0xF;
}

/// The bits of a vertex's cell code (computeCellCodes): its pixel column
/// and row (the floors of its tile-relative position, 23 bits each), the
/// sides of the tile it lies beyond, and whether it is irregular.
struct tCellCode {
  static constexpr std::uint64_t sColumn = 0x7FFFFFull;
  static constexpr std::uint64_t sRow = sColumn << 23;
  /// Left of column 0, right of the last column, above row 0, below the
  /// last row: x < 0, x >= T + 1, y < 0, y >= T + 1 for a tile of side T + 1.
  static constexpr std::uint64_t sBeyond = 0xFull << 46;
  /// A position that the box test of drawableLanes would not decide: NaN,
  /// 2^22 or more from the tile, or (perspective) D not above 0.
  static constexpr std::uint64_t sIrregular = 1ull << 50;
};

/// The cell code of each of the context's first noVertices vertices (its
/// screenX, screenY and depth arrays, rounded up to four) into its
/// cellCodes.
template <bool orthographic>
[[gnu::always_inline]] inline void
computeCellCodes(const srRasterizer::tTriangleTileContext& context, std::uint32_t noVertices) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 limit = _mm_set1_ps(4194304.0f);
  const __m128i last = _mm_set1_epi32(context.tileMax);
  const __m128i column = _mm_set1_epi32(0x7FFFFF);
  const __m128i zero = _mm_setzero_si128();
  for (std::uint32_t s = 0; s < noVertices; s += 4) {
    const __m128 x = _mm_load_ps(context.screenX + s), y = _mm_load_ps(context.screenY + s);
    __m128 regular = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(x, magnitude), limit),
                                _mm_cmplt_ps(_mm_and_ps(y, magnitude), limit));
    if constexpr (!orthographic)
      regular = _mm_and_ps(regular, _mm_cmpgt_ps(_mm_load_ps(context.depth + s), _mm_setzero_ps()));
    const __m128i fx = floorToInt(x), fy = floorToInt(y);
    // Bits 0-31 of each code, then bits 32-63.
    const __m128i low = _mm_or_si128(_mm_and_si128(fx, column), _mm_slli_epi32(fy, 23));
    const __m128i flags = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(fx, zero), _mm_set1_epi32(1 << 14)),
                     _mm_and_si128(_mm_cmpgt_epi32(fx, last), _mm_set1_epi32(1 << 15))),
        _mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(fy, zero), _mm_set1_epi32(1 << 16)),
                     _mm_and_si128(_mm_cmpgt_epi32(fy, last), _mm_set1_epi32(1 << 17))));
    const __m128i high = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(fy, 9), _mm_set1_epi32(0x3FFF)), flags),
        _mm_andnot_si128(_mm_castps_si128(regular), _mm_set1_epi32(1 << 18)));
    auto* codes = reinterpret_cast<__m128i*>(context.cellCodes + s);
    _mm_store_si128(codes, _mm_unpacklo_epi32(low, high));
    _mm_store_si128(codes + 1, _mm_unpackhi_epi32(low, high));
  }
}

/// Whether drawableLanes would drop the triangle of three regular corners
/// by its box alone: all three beyond one side of the tile, or in one pixel
/// column or one row (no sample position between them). False for every
/// triangle with an irregular corner.
[[gnu::always_inline]] inline bool dropsByCells(std::uint64_t c0, std::uint64_t c1,
                                                std::uint64_t c2) {
  if ((c0 | c1 | c2) & tCellCode::sIrregular) return false;
  if (c0 & c1 & c2 & tCellCode::sBeyond) return true;
  const std::uint64_t differ = (c0 ^ c1) | (c0 ^ c2);
  return (differ & tCellCode::sColumn) == 0 || (differ & tCellCode::sRow) == 0;
}

/// Calls fn(t, i0, i1, i2), in the order of t, for the triangles t of
/// [first, first + count) whose kernel could touch the tile, with their
/// corners relative to vertexStart. The leaf's noVertices vertices (at
/// least one) are in the context's screen records and its screenX, screenY
/// and depth arrays; a triangle with a corner past them is left out.
///
/// Most triangles of a far, dense model are dropped by their box: those
/// whose corners' pixel cells show it are dropped first, one at a time from
/// the vertices' cell codes, and only the others go to drawableLanes, four
/// at a time in their order. The cell test drops only what the box test
/// drops, so the triangles called are the same.
template <bool orthographic, bool cullBackFaces, class tFunction>
inline void forEachDrawableTriangle(const srRasterizer::tTriangleTileContext& context,
                                    const std::uint32_t* corners, std::uint32_t first,
                                    std::uint32_t count, std::uint32_t vertexStart,
                                    std::uint32_t noVertices, tFunction&& fn) {
  computeCellCodes<orthographic>(context, noVertices);
  const std::uint64_t* codes = context.cellCodes;
  // Lanes without a triangle read vertex 0 and are masked out.
  std::uint32_t index[3][4] = {};
  std::uint32_t triangle[4] = {};
  std::uint32_t lanes = 0;
  auto flush = [&] {
    for (int drawable =
             drawableLanes<orthographic, cullBackFaces>(context, index) & ((1 << lanes) - 1);
         drawable != 0; drawable &= drawable - 1) {
      const auto l = unsigned(__builtin_ctz(unsigned(drawable)));
      fn(triangle[l], index[0][l], index[1][l], index[2][l]);
    }
    lanes = 0;
  };
  const std::uint32_t* corner = corners + 3 * std::size_t(first);
  for (std::uint32_t t = first, end = first + count; t < end; ++t, corner += 3) {
    const std::uint32_t i0 = corner[0] - vertexStart, i1 = corner[1] - vertexStart,
                        i2 = corner[2] - vertexStart;
    if (i0 >= noVertices || i1 >= noVertices || i2 >= noVertices) continue;
    if (dropsByCells(codes[i0], codes[i1], codes[i2])) continue;
    index[0][lanes] = i0;
    index[1][lanes] = i1;
    index[2][lanes] = i2;
    triangle[lanes] = t;
    if (++lanes == 4) flush();
  }
  if (lanes == 0) return;
  for (std::uint32_t l = lanes; l < 4; ++l) index[0][l] = index[1][l] = index[2][l] = 0;
  flush();
}

} // namespace sr::impl
