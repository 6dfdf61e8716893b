#pragma once

// What the screen-space stages (lighting, contouring) share: the table that
// takes a draw-buffer pixel back to eye space, and the decoding of the
// normal channels, four pixels at a time.

#include "srSimd.h"

#include "buffers/srMorton.h"

#include <Wm4/Matrix4.h>
#include <Wm4/Vector2.h>

#include <cstdint>

namespace qz {
class qzCamera;
} // namespace qz

namespace sr::impl {

/// M = A x P, A undoing the rasteriser's mapping screen = (ndc + 1) size / 2
/// + offset and P the camera's inverse projection; the six entries the
/// reconstruction reads, each broadcast.
struct alignas(16) tPixelToEye {
  __m128 m00, m30, m11, m31, m22, m32;
};

tPixelToEye buildPixelToEye(std::uint32_t width, std::uint32_t height, const Wm4::Vector2<float>& offset,
                            const qz::qzCamera& camera);

/// Eye-space position of four pixels (px, py) with reciprocal depths s.
/// zPrime is 1/s.
template <bool perspective>
inline void pixelToEye(const tPixelToEye& m, __m128 px, __m128 py, __m128 zPrime, __m128& x, __m128& y, __m128& z) {
  if (perspective) {
    z = zPrime;
    x = _mm_mul_ps(madd(px, m.m00, m.m30), z);
    y = _mm_mul_ps(madd(py, m.m11, m.m31), z);
  } else {
    x = madd(px, m.m00, m.m30);
    y = madd(py, m.m11, m.m31);
    z = madd(m.m22, zPrime, m.m32);
  }
}

/// Decodes the equal-area normal codes of four pixels: field a in the bits
/// above `shift`, field b below it, each `mask` wide and centred on `centre`.
/// Interpolated and file normals may encode to a² + b² above 1, so the
/// square root's argument is clamped at 0: such a normal decodes to the
/// rim, never to NaN.
inline void decodeNormals(__m128i codes, int shift, std::uint32_t mask, float centre, bool exact, __m128& nx,
                          __m128& ny, __m128& nz) {
  const __m128i m = _mm_set1_epi32(int(mask));
  const __m128 c = _mm_set1_ps(centre), scale = _mm_set1_ps(1.0f / centre);
  const __m128 a = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(codes, shift), m)), c), scale);
  const __m128 b = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(_mm_and_si128(codes, m)), c), scale);
  const __m128 f = madd(a, a, _mm_mul_ps(b, b));
  const __m128 g = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), _mm_setzero_ps())));
  nx = _mm_mul_ps(g, a);
  ny = _mm_mul_ps(g, b);
  nz = _mm_sub_ps(_mm_add_ps(f, f), _mm_set1_ps(1.0f));
  // Never zero: at the rim the vector is (0, 0, 2f - 1) with f >= 1.
  const __m128 r = reciprocalSqrtRefined(madd(nx, nx, madd(ny, ny, _mm_mul_ps(nz, nz))), exact);
  nx = _mm_mul_ps(nx, r);
  ny = _mm_mul_ps(ny, r);
  nz = _mm_mul_ps(nz, r);
}

/// The shading normal channel: 12 + 12 bits (x above bit 12), shininess byte ignored.
inline void decodeShadingNormals(__m128i codes, bool exact, __m128& nx, __m128& ny, __m128& nz) {
  decodeNormals(codes, 12, 0xFFF, 2047.0f, exact, nx, ny, nz);
}
/// The face normal channel: 16 + 16 bits (x above bit 16).
inline void decodeFaceNormals(__m128i codes, bool exact, __m128& nx, __m128& ny, __m128& nz) {
  decodeNormals(codes, 16, 0xFFFF, 32767.0f, exact, nx, ny, nz);
}

/// Pixel (x, y) of quad q inside its tile, at the quad's first lane.
inline void quadOrigin(std::uint32_t q, std::uint32_t& x, std::uint32_t& y) {
  mortonDecode(q, x, y);
  x *= 2;
  y *= 2;
}

} // namespace sr::impl
