// The triangle kernels: one body, instantiated for the 32 combinations of
// the projection, back-face culling, face normal channel, clipped and flat
// normal switches.
//
// Homogeneous rasterisation (Olano and Greer, "Triangle scan conversion
// using 2D homogeneous coordinates", 1997) on screen positions already
// divided by w: the edge functions of the projected vertices, each negated
// for a vertex behind the eye, are >= 0 exactly inside the triangle, also
// for triangles crossing the plane w = 0, and sum with the per-vertex
// weights r_k / Delta to 1/w. The setup runs in double; a guard band widens
// every edge by a fraction of a pixel so that the single-precision descent
// below it keeps every covered pixel. The tile is walked in Morton order from
// the smallest power-of-two blocks that hold the triangle's box, four
// children at a time, rejecting a block as soon as one edge is negative at
// its best corner, down to 2x2 quads, which are shaded and keep the tile's
// depth pyramid up to date on the way back.

#include "srRasterizerPrivate.h"

#include "../buffers/srMorton.h"

#include <qzSoftwareRenderer/srTileHierarchy.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace sr {

namespace {

using tContext = srRasterizer::tTriangleTileContext;
using impl::sEdgeSlots;
using impl::tDescentEntry;

constexpr double sGuardBand = 3.81469e-6;

/// The code of a normal that the encoding cannot express (uz >= 1, or no
/// direction at all): a = 1, b = 0, which decodes to (0, 0, 1).
constexpr std::uint32_t faceCodeUp(std::uint32_t scale, unsigned shift) { return (2 * scale) << shift | scale; }

/// What the encoding of a unit normal divides by: sqrt(2 - 2 uz); 0 where
/// it cannot express the normal (uz >= 1, or NaN). One root serves the
/// codes at every scale.
float faceNormalRoot(float uz) {
  const float t = 2.0f - 2.0f * uz;
  return t > 0.0f ? std::sqrt(t) : 0.0f;
}

/// Truncated code of a unit normal at scale s (2047: 12 bits, 32767: 16),
/// root being faceNormalRoot(uz).
std::uint32_t encodeFaceNormal(float ux, float uy, float root, float s, unsigned shift) {
  if (!(root > 0.0f)) return faceCodeUp(std::uint32_t(s), shift);
  const float f = s / root;
  // max(min(s, u f) + s, 0), a NaN product counting as s: plain
  // comparisons, as std::fmin and std::fmax are library calls.
  auto field = [&](float u) {
    const float p = u * f;
    const float v = (p < s ? p : s) + s;
    return std::uint32_t(v > 0.0f ? v : 0.0f);
  };
  return field(ux) << shift | field(uy);
}

/// Rounded 2 x 12-bit codes of four interpolated normals (not renormalised).
__m128i encodeVertexNormals(__m128 ux, __m128 uy, __m128 uz, bool exact) {
  const __m128 s = _mm_set1_ps(2047.0f), zero = _mm_setzero_ps();
  const __m128 t = _mm_sub_ps(_mm_set1_ps(2.0f), _mm_add_ps(uz, uz));
  const __m128 f = _mm_mul_ps(s, impl::reciprocalSqrtEstimate(t, exact));
  // min/max with the bound second: a NaN lane takes the bound.
  auto field = [&](__m128 u) {
    return _mm_cvtps_epi32(_mm_max_ps(_mm_add_ps(_mm_min_ps(_mm_mul_ps(u, f), s), s), zero));
  };
  const __m128i code = _mm_or_si128(_mm_slli_epi32(field(ux), 12), field(uy));
  const __m128i up = _mm_castps_si128(_mm_cmple_ps(t, zero));
  return impl::select(up, _mm_set1_epi32(int(faceCodeUp(2047, 12))), code);
}

} // namespace

namespace {

/// The farthest (smallest) of four cells; depths are never NaN: a plain minimum.
[[gnu::always_inline]] inline float farthestOfFour(const float* cells) {
  const __m128 four = _mm_loadu_ps(cells);
  const __m128 pair = _mm_min_ps(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(_mm_min_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
}

/// Carries the rise of the root blocks' cells (bit c of raised: block
/// codes[c] of level a) up to level 0: a cell takes the farthest of its four
/// children when that is nearer, level by level, while some cell rose.
[[gnu::always_inline]] inline void raiseAncestorCells(srTileHierarchy& hierarchy, unsigned a,
                                                      const std::uint32_t codes[4], unsigned raised) {
  std::uint32_t cells[4];
  unsigned count = 0;
  for (unsigned c = 0; c < 4; ++c)
    if ((raised >> c) & 1u) cells[count++] = codes[c];
  for (unsigned level = a; level > 0 && count > 0; --level) {
    std::uint32_t parents[4];
    unsigned noParents = 0;
    for (unsigned i = 0; i < count; ++i) {
      const std::uint32_t parent = cells[i] >> 2;
      if (std::find(parents, parents + noParents, parent) == parents + noParents) parents[noParents++] = parent;
    }
    count = 0;
    const float* children = hierarchy.getData() + srTileHierarchy::GetLevelOffset(level);
    for (unsigned i = 0; i < noParents; ++i) {
      const float v = farthestOfFour(children + 4 * parents[i]);
      float& cell = hierarchy.editTile(level - 1, parents[i]);
      if (v > cell) {
        cell = v;
        cells[count++] = parents[i];
      }
    }
  }
}

[[gnu::always_inline]] inline impl::tRootBlocks rootBlocks(std::uint32_t xLo, std::uint32_t xHi, std::uint32_t yLo,
                                                           std::uint32_t yHi, unsigned noLevels) {
  // log2 of the smallest power-of-two side whose blocks put lo and hi in
  // the same or adjacent blocks (shifts: the side is a power of two).
  auto blockShift = [](std::uint32_t lo, std::uint32_t hi) {
    unsigned s = 0;
    while ((hi >> s) - (lo >> s) > 1) ++s;
    return s;
  };
  impl::tRootBlocks r;
  r.k = std::max({blockShift(xLo, xHi), blockShift(yLo, yHi), 1u});
  r.rootLevel = noLevels - r.k;
  r.bx = xLo >> r.k;
  r.by = yLo >> r.k;
  const bool useX = (xHi >> r.k) != r.bx, useY = (yHi >> r.k) != r.by;
  r.used[0] = true;
  r.used[1] = useX;
  r.used[2] = useY;
  r.used[3] = useX && useY;
  for (std::uint32_t c = 0; c < 4; ++c) r.codes[c] = impl::mortonEncode(r.bx + (c & 1), r.by + (c >> 1));
  return r;
}

} // namespace

void impl::raiseAncestors(srTileHierarchy& hierarchy, unsigned a, const std::uint32_t codes[4], unsigned raised) {
  raiseAncestorCells(hierarchy, a, codes, raised);
}

impl::tRootBlocks impl::computeRootBlocks(std::uint32_t xLo, std::uint32_t xHi, std::uint32_t yLo, std::uint32_t yHi,
                                          unsigned noLevels) {
  return rootBlocks(xLo, xHi, yLo, yHi, noLevels);
}

template <bool orthographic, bool cullBackFaces, bool faceNormalChannel, bool clipped, bool flatNormals>
void srRasterizer::tRasterizerData::drawTriangle(const tRasterizerData*, tTriangleTileContext& context,
                                                 std::uint32_t i0, std::uint32_t i1, std::uint32_t i2,
                                                 const tInstanceTransform& transform, std::uint32_t id) {
  const std::uint32_t vertex[3] = {i0, i1, i2};
  float sx[3], sy[3], d[3], r[3];
  for (int k = 0; k < 3; ++k) {
    sx[k] = context.screenX[vertex[k]];
    sy[k] = context.screenY[vertex[k]];
    d[k] = context.depth[vertex[k]];
    r[k] = context.inverseDepth[vertex[k]];
  }

  // Vertices behind the eye.
  unsigned behind = 0;
  if constexpr (orthographic) {
    for (int k = 0; k < 3; ++k) d[k] += 1.0f;
    if (d[0] < 0.0f && d[1] < 0.0f && d[2] < 0.0f) return;
  } else {
    // On the camera plane a vertex has no screen position.
    if (d[0] == 0.0f || d[1] == 0.0f || d[2] == 0.0f) return;
    for (int k = 0; k < 3; ++k) behind |= unsigned(d[k] < 0.0f) << k;
    if (behind == 7) return;
  }
  // A NaN position has no place on screen (and no pixel would pass).
  for (int k = 0; k < 3; ++k)
    if (std::isnan(sx[k]) || std::isnan(sy[k])) return;

  // Edge functions' gradients and determinant (twice the signed area).
  static constexpr int first[3] = {1, 2, 0}, second[3] = {2, 0, 1};
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    const int i = first[k], j = second[k];
    a[k] = double(sy[i] - sy[j]);
    b[k] = double(sx[j] - sx[i]);
  }
  const double delta = b[1] * a[0] - b[0] * a[1];
  if (delta == 0.0) return;

  // Orientation: counter-clockwise on screen faces the camera; each vertex
  // behind the eye flips it. Culling needs only the determinant, so it comes
  // before the box: half of a closed mesh goes here.
  bool backFacing;
  if constexpr (orthographic)
    backFacing = delta < 0.0;
  else
    backFacing = (((delta > 0.0 ? 0x96u : 0x69u) >> behind) & 1u) != 0;
  if constexpr (cullBackFaces)
    if (backFacing) return;
  const float normalSign = backFacing ? -1.0f : 1.0f;

  // Bounding box inside the tile. It needs only the screen positions, so
  // it runs before the rest of the setup: most triangles of a dense mesh
  // hold no sample, and every rejection leaves the tile alone just the same.
  // No position is NaN here: plain comparisons are enough.
  auto lower = [](float a, float b) { return b < a ? b : a; };
  auto upper = [](float a, float b) { return b > a ? b : a; };
  float xMin, xMax, yMin, yMax;
  if (behind == 0) {
    xMin = lower(sx[0], lower(sx[1], sx[2]));
    xMax = upper(sx[0], upper(sx[1], sx[2]));
    yMin = lower(sy[0], lower(sy[1], sy[2]));
    yMax = upper(sy[0], upper(sy[1], sy[2]));
  } else {
    xMin = yMin = INFINITY;
    xMax = yMax = -INFINITY;
    for (int k = 0; k < 3; ++k) {
      if ((behind >> k) & 1u) continue;
      xMin = lower(xMin, sx[k]);
      xMax = upper(xMax, sx[k]);
      yMin = lower(yMin, sy[k]);
      yMax = upper(yMax, sy[k]);
    }
    // Seen from a visible vertex, the triangle runs to infinity away from
    // where a vertex behind the eye projects.
    for (int v = 0; v < 3; ++v) {
      if ((behind >> v) & 1u) continue;
      for (int h = 0; h < 3; ++h) {
        if (!((behind >> h) & 1u)) continue;
        if (sx[v] < sx[h]) xMin = -impl::sUnbounded;
        if (sx[v] > sx[h]) xMax = impl::sUnbounded;
        if (sy[v] < sy[h]) yMin = -impl::sUnbounded;
        if (sy[v] > sy[h]) yMax = impl::sUnbounded;
      }
    }
  }
  const auto tileMax = float(context.tileMax);
  if (xMax < 0.0f || xMin > tileMax || yMax < 0.0f || yMin > tileMax) return;
  if (std::floor(xMin) >= std::floor(xMax) || std::floor(yMin) >= std::floor(yMax)) return;
  const auto xLo = std::uint32_t(upper(xMin, 0.0f)), xHi = std::uint32_t(lower(xMax, tileMax));
  const auto yLo = std::uint32_t(upper(yMin, 0.0f)), yHi = std::uint32_t(lower(yMax, tileMax));

  // Edge functions' constants, from the same positions.
  double c[3];
  for (int k = 0; k < 3; ++k) {
    const int i = first[k], j = second[k];
    c[k] = double(sx[i]) * double(sy[j]) - double(sx[j]) * double(sy[i]);
  }

  // Normalisation: inside means every edge >= 0; depth and normal weights.
  float depthCoefficient[3];
  const double inverseDelta = 1.0 / delta;
  for (int k = 0; k < 3; ++k) {
    if constexpr (orthographic) {
      a[k] *= inverseDelta;
      b[k] *= inverseDelta;
      c[k] *= inverseDelta;
      depthCoefficient[k] = d[k];
    } else {
      double weight = r[k];
      if (bool((behind >> k) & 1u) != (delta < 0.0)) {
        a[k] = -a[k];
        b[k] = -b[k];
        c[k] = -c[k];
        weight = -weight;
      }
      depthCoefficient[k] = float(weight * inverseDelta);
    }
  }
  float normalCoefficient[3][3];
  if constexpr (!flatNormals) {
    for (int k = 0; k < 3; ++k) {
      const float n[3] = {context.viewNx[vertex[k]], context.viewNy[vertex[k]], context.viewNz[vertex[k]]};
      for (int i = 0; i < 3; ++i) {
        normalCoefficient[k][i] = n[i] * normalSign;
        if constexpr (!orthographic) normalCoefficient[k][i] *= depthCoefficient[k];
      }
    }
  }

  // Guard band: every edge moved outward by a small fraction of a pixel.
  float guard[3];
  for (int k = 0; k < 3; ++k) {
    const double epsilon = (std::fabs(a[k]) + std::fabs(b[k])) * double(context.tileMax) * sGuardBand;
    c[k] += epsilon;
    guard[k] = float(epsilon);
  }

  // Root blocks and their ancestor chain.
  const unsigned levels = context.noLevels;
  const impl::tRootBlocks blocks = rootBlocks(xLo, xHi, yLo, yHi, levels);
  const unsigned k = blocks.k, rootLevel = blocks.rootLevel;
  const std::uint32_t bx = blocks.bx, by = blocks.by, side = 1u << k;
  tDescentEntry* stack = context.descentStack;
  int top = -1;

  // Per edge, what child c of a block of side 2 subtracts from the block's
  // values (children of level l scale it by 2^(L - 1 - l), see stepScale),
  // and the root values.
  __m128 root[sEdgeSlots], step[sEdgeSlots][4];
  const auto sideF = float(side);
  for (unsigned j = 0; j < sEdgeSlots; ++j) {
    const auto alpha = float(a[j]), beta = float(b[j]);
    const float h = upper(alpha, 0.0f) + upper(beta, 0.0f);
    const __m128 s = _mm_setr_ps(h, alpha + h, beta + h, alpha + beta + h);
    const __m128 twoAlpha = _mm_set1_ps(2.0f * alpha), twoBeta = _mm_set1_ps(2.0f * beta);
    step[j][0] = s;
    step[j][1] = _mm_sub_ps(s, twoAlpha);
    step[j][2] = _mm_sub_ps(s, twoBeta);
    step[j][3] = _mm_sub_ps(_mm_sub_ps(s, twoAlpha), twoBeta);
    const auto base = float(c[j] + (a[j] * double(bx << k) + b[j] * double(by << k)));
    const float corner = h * (sideF - 1.0f);
    root[j] = _mm_setr_ps(base + corner, base + alpha * sideF + corner, base + beta * sideF + corner,
                          base + (alpha + beta) * sideF + corner);
  }

  // Per-triangle shading data.
  const __m128 depthWeight[3] = {_mm_set1_ps(depthCoefficient[0]), _mm_set1_ps(depthCoefficient[1]),
                                 _mm_set1_ps(depthCoefficient[2])};
  const __m128 guardBand[3] = {_mm_set1_ps(guard[0]), _mm_set1_ps(guard[1]), _mm_set1_ps(guard[2])};
  __m128 normalWeight[3][3];
  if constexpr (!flatNormals)
    for (int v = 0; v < 3; ++v)
      for (int i = 0; i < 3; ++i) normalWeight[v][i] = _mm_set1_ps(normalCoefficient[v][i]);
  // The face normal's codes, worked out for the first quad that writes:
  // most small triangles of a dense model cover no sample, or none that the
  // depth test lets through, and need them not at all.
  std::uint32_t flatCode = 0, faceCode = 0;
  bool faceCodesDone = false;
  [[maybe_unused]] auto faceCodes = [&]() __attribute__((always_inline)) {
    faceCodesDone = true;
    // The face normal, in object space, then to view space.
    const float e1[3] = {context.x[i1] - context.x[i0], context.y[i1] - context.y[i0], context.z[i1] - context.z[i0]};
    const float e2[3] = {context.x[i2] - context.x[i0], context.y[i2] - context.y[i0], context.z[i2] - context.z[i0]};
    const float f[3] = {normalSign * (e1[1] * e2[2] - e1[2] * e2[1]), normalSign * (e1[2] * e2[0] - e1[0] * e2[2]),
                        normalSign * (e1[0] * e2[1] - e1[1] * e2[0])};
    const float* n = transform.normalMatrixScalar;
    float g[3];
    for (int i = 0; i < 3; ++i) g[i] = n[3 * i] * f[0] + n[3 * i + 1] * f[1] + n[3 * i + 2] * f[2];
    const float length2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    if (length2 > 0.0f && std::isfinite(length2)) {
      const float inverse = 1.0f / std::sqrt(length2);
      for (float& v : g) v *= inverse;
      // Only the codes this kernel stores.
      const float root = faceNormalRoot(g[2]);
      if constexpr (flatNormals) flatCode = encodeFaceNormal(g[0], g[1], root, 2047.0f, 12);
      if constexpr (faceNormalChannel) faceCode = encodeFaceNormal(g[0], g[1], root, 32767.0f, 16);
    } else {
      // A face of no area has no direction.
      flatCode = faceCodeUp(2047, 12);
      faceCode = faceCodeUp(32767, 16);
    }
  };
  if constexpr (clipped) {
    // Clip coefficients per plane and vertex.
    for (int p = 0; p < context.noObjectPlanes; ++p) {
      const Wm4::Vector4<float>& plane = context.objectPlanes[p];
      for (int v = 0; v < 3; ++v) {
        const std::uint32_t i = vertex[v];
        float value = plane[0] * context.x[i] + plane[1] * context.y[i] + plane[2] * context.z[i] + plane[3];
        if constexpr (!orthographic) value *= depthCoefficient[v];
        context.clipScratch[16 * p + v] = _mm_set1_ps(value);
      }
    }
  }

  static constexpr srSceneHierarchy::tMaterialData sNoMaterial{{0, 0}};
  const srSceneHierarchy::tMaterialData& material = context.material ? *context.material : sNoMaterial;
  const std::uint32_t colorWord = material.words[0];
  const __m128i normalBits = _mm_set1_epi32(int(material.words[1]));
  const bool exact = context.exactArithmetic;
  srTileHierarchy& hierarchy = *context.tileHierarchy;
  float* depthChannel = context.depthChannel;

  // A block whose cell rose marks its parent entry; a root block (parent
  // -1 - c for root block c) leaves its bit for the ancestors' pass.
  unsigned rootsRaised = 0;
  auto markRaised = [&](std::int32_t parent) __attribute__((always_inline)) {
    if (parent >= 0)
      stack[parent].dirty = 1;
    else
      rootsRaised |= 1u << (-1 - parent);
  };

  // Shading of one 2x2 quad (lanes = its pixels in Morton order).
  auto shadeQuad = [&](const tDescentEntry& quad) __attribute__((always_inline)) {
    const std::uint32_t pixel = 4 * quad.block;
    __m128 covered = _mm_castsi128_ps(_mm_set1_epi32(-1));
    __m128 e[3];
    for (unsigned j = 0; j < sEdgeSlots; ++j) {
      covered = _mm_and_ps(covered, _mm_cmpge_ps(quad.planes[j], _mm_setzero_ps()));
      e[j] = _mm_sub_ps(quad.planes[j], guardBand[j]);
    }
    const __m128 sum = impl::madd(e[2], depthWeight[2], impl::madd(e[1], depthWeight[1], _mm_mul_ps(e[0], depthWeight[0])));
    const __m128 stored = _mm_load_ps(depthChannel + pixel);
    __m128 z, pass;
    if constexpr (orthographic) {
      z = impl::reciprocalRefined(sum, exact);
      pass = _mm_and_ps(_mm_and_ps(covered, _mm_cmpgt_ps(sum, _mm_setzero_ps())), _mm_cmplt_ps(stored, z));
    } else {
      z = sum;
      pass = _mm_and_ps(covered, _mm_cmplt_ps(stored, z));
    }
    if constexpr (clipped) {
      // A pixel survives when, in every group, some plane is negative
      // there. z > 0 for every passing lane, so the perspective division
      // would not change a sign and is left out.
      const __m128* kappa = context.clipScratch;
      int p = 0;
      for (int g = 0; g < context.noObjectGroups; ++g) {
        __m128 outside = _mm_setzero_ps();
        for (std::uint32_t q = 0; q < context.objectGroupSizes[g]; ++q, ++p) {
          const __m128* kp = kappa + 16 * p;
          const __m128 value = impl::madd(e[2], kp[2], impl::madd(e[1], kp[1], _mm_mul_ps(e[0], kp[0])));
          outside = _mm_or_ps(outside, _mm_cmplt_ps(value, _mm_setzero_ps()));
        }
        pass = _mm_and_ps(pass, outside);
      }
    }
    const int passMask = _mm_movemask_ps(pass);
    if (passMask == 0) return;
    const __m128i write = _mm_castps_si128(pass);
    if constexpr (faceNormalChannel || flatNormals)
      if (!faceCodesDone) faceCodes();

    __m128i normalCode;
    if constexpr (flatNormals) {
      normalCode = _mm_set1_epi32(int(flatCode));
    } else {
      __m128 n[3];
      for (int i = 0; i < 3; ++i)
        n[i] = impl::madd(e[2], normalWeight[2][i], impl::madd(e[1], normalWeight[1][i], _mm_mul_ps(e[0], normalWeight[0][i])));
      if constexpr (!orthographic) {
        const __m128 inverse = impl::reciprocalRefined(z, exact);
        for (__m128& v : n) v = _mm_mul_ps(v, inverse);
      }
      normalCode = encodeVertexNormals(n[0], n[1], n[2], exact);
    }
    normalCode = _mm_or_si128(normalCode, normalBits);

    auto store = [&](std::uint32_t* channel, __m128i value) {
      auto* at = reinterpret_cast<__m128i*>(channel + pixel);
      _mm_store_si128(at, impl::select(write, value, _mm_load_si128(at)));
    };
    const __m128 newDepth = _mm_or_ps(_mm_and_ps(pass, z), _mm_andnot_ps(pass, stored));
    _mm_store_ps(depthChannel + pixel, newDepth);
    store(context.identifierChannel, _mm_set1_epi32(int(id)));
    store(context.surfaceColorChannel, _mm_set1_epi32(int(colorWord)));
    store(context.normalChannel, normalCode);
    if constexpr (faceNormalChannel) store(context.faceNormalChannel, _mm_set1_epi32(int(faceCode)));

    // The quad's cell: the farthest of its depths.
    const __m128 pair = _mm_min_ps(newDepth, _mm_movehl_ps(newDepth, newDepth));
    const float farthest = _mm_cvtss_f32(_mm_min_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
    float& cell = hierarchy.editTile(levels - 1, quad.block);
    if (farthest > cell) {
      cell = farthest;
      markRaised(quad.parent);
    }
  };

  // The scale of the steps to children of level l: half their side.
  auto stepScale = [&](std::uint32_t childLevel) __attribute__((always_inline)) {
    return _mm_set1_ps(float(1u << (levels - 1 - childLevel)));
  };

  // Descent: a block is dropped when an edge is negative at its best corner;
  // blocks inside the triangle are still split down to quads.
  int rootLive = 0xF;
  for (unsigned j = 0; j < sEdgeSlots; ++j) rootLive &= impl::signClearMask(root[j]);
  const __m128 rootScale = stepScale(rootLevel);
  if (rootLevel + 1 == levels) {
    // The root blocks' children are quads (most small triangles): they
    // are shaded at once, without the stack. Quads share no pixel and
    // their cells rise into the same root bits, so their order is free.
    for (int ch = 0; ch < 4; ++ch) {
      if (!blocks.used[ch] || !((rootLive >> ch) & 1)) continue;
      tDescentEntry quad;
      for (unsigned j = 0; j < sEdgeSlots; ++j)
        quad.planes[j] = _mm_sub_ps(root[j], _mm_mul_ps(step[j][ch], rootScale));
      quad.block = blocks.codes[ch];
      quad.parent = -1 - ch;
      shadeQuad(quad);
    }
    if (rootsRaised != 0) raiseAncestorCells(hierarchy, rootLevel, blocks.codes, rootsRaised);
    return;
  }
  for (int ch = 0; ch < 4; ++ch) {
    if (!blocks.used[ch] || !((rootLive >> ch) & 1)) continue;
    tDescentEntry& entry = stack[++top];
    for (unsigned j = 0; j < sEdgeSlots; ++j)
      entry.planes[j] = _mm_sub_ps(root[j], _mm_mul_ps(step[j][ch], rootScale));
    entry.block = blocks.codes[ch];
    entry.level = rootLevel + 1;
    entry.parent = -1 - ch;
    entry.visited = 0;
    entry.dirty = 0;
  }
  while (top >= 0) {
    tDescentEntry& entry = stack[top];
    if (entry.level == levels) {
      --top;
      shadeQuad(entry);
    } else if (entry.visited) {
      --top;
      if (entry.dirty) {
        const float v =
            farthestOfFour(hierarchy.getData() + srTileHierarchy::GetLevelOffset(entry.level) + 4 * entry.block);
        float& cell = hierarchy.editTile(entry.level - 1, entry.block);
        if (v > cell) {
          cell = v;
          markRaised(entry.parent);
        }
      }
    } else {
      entry.visited = 1;
      int live = 0xF;
      for (unsigned j = 0; j < sEdgeSlots; ++j) live &= impl::signClearMask(entry.planes[j]);
      const int parent = top;
      const __m128 scale = stepScale(entry.level);
      for (int ch = 0; ch < 4; ++ch) {
        if (!((live >> ch) & 1)) continue;
        // At most four pending entries per level.
        assert(top + 1 < int(impl::sStackEntries));
        tDescentEntry& child = stack[++top];
        const tDescentEntry& self = stack[parent];
        for (unsigned j = 0; j < sEdgeSlots; ++j)
          child.planes[j] = _mm_sub_ps(self.planes[j], _mm_mul_ps(step[j][ch], scale));
        child.block = 4 * self.block + std::uint32_t(ch);
        child.level = self.level + 1;
        child.parent = parent;
        child.visited = 0;
        child.dirty = 0;
      }
    }
  }
  if (rootsRaised != 0) raiseAncestorCells(hierarchy, rootLevel, blocks.codes, rootsRaised);
}

#define SR_KERNEL(o, c, f, clip, flat)                                                                        \
  template void srRasterizer::tRasterizerData::drawTriangle<o, c, f, clip, flat>(                             \
      const tRasterizerData*, tTriangleTileContext&, std::uint32_t, std::uint32_t, std::uint32_t,              \
      const tInstanceTransform&, std::uint32_t);
#define SR_KERNELS_OF(o, c, f)                                                                                \
  SR_KERNEL(o, c, f, false, false) SR_KERNEL(o, c, f, true, false) SR_KERNEL(o, c, f, false, true)            \
  SR_KERNEL(o, c, f, true, true)
SR_KERNELS_OF(false, false, false)
SR_KERNELS_OF(true, false, false)
SR_KERNELS_OF(false, true, false)
SR_KERNELS_OF(true, true, false)
SR_KERNELS_OF(false, false, true)
SR_KERNELS_OF(true, false, true)
SR_KERNELS_OF(false, true, true)
SR_KERNELS_OF(true, true, true)
#undef SR_KERNELS_OF
#undef SR_KERNEL

} // namespace sr
