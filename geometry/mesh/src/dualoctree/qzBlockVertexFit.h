#pragma once

// Error-minimising placement of the dual-octree vertices. A block of a
// cell's n x n x n sample grid (the whole cell, a face or an edge) gets the
// point and potential w that best agree with the samples' linear models:
// a quadric in four dimensions, sum over samples of
// (g . (x - p) + P - w)^2, minimised with w first pinned to the iso value
// and freed when pinning leaves an error above the precision. Flat axes of a
// face or edge block are fixed at the block's centre; a minimiser outside
// the block is clamped onto it, the clamped axes fixed and the rest solved
// again, ending inside the block box shrunk by 1 %. The 4 x 4 solve
// truncates a symmetric eigen decomposition.
// Real is float or double: the cell fits in double, face and edge fits in
// single precision; positions are single precision either way. Pure
// functions, any thread.

#include <qzMeshLib/qzDualOctree.h>

#include <qzCommonAddOns/qzBBox.h>

#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <cstdint>
#include <vector>

/// A cell's samples as the fits read them.
struct tBlockSamples {
  /// Samples per cell edge, at least 2.
  std::uint32_t n = 2;
  /// n^3 potentials in world units, index (iz * n + iy) * n + ix; +inf marks
  /// a point that was not sampled.
  const float* potentials = nullptr;
  /// The gradients, indexed alike.
  const qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f* gradients = nullptr;
  /// The cell box in the normalised frame.
  Wm4::Vector3<float> cellMin, cellMax;
  /// The octree's half extent, which normalises potentials.
  float halfExtent = 1.0f;
  float precision = 0.0f;
  /// The field's target potential over the half extent.
  float normalisedTarget = 0.0f;
};

/// An inclusive index range of the grid; equal bounds make an axis flat.
struct tBlockRange {
  std::uint32_t lo[3];
  std::uint32_t hi[3];
};

/// The upper triangle (row-major, lower entries 0) of A, b and c.
template <typename Real> struct tQuadric {
  Real A[16] = {};
  Wm4::Vector4<Real> b{0, 0, 0, 0};
  Real c = 0;
};

/// The fitted vertex (normalised, absolute) and w of a block; returns its
/// error, the largest squared residual of a contributing sample (0 when
/// none contributes: the vertex is then the block centre and w the target).
template <typename Real>
double fitBlockVertex(const tBlockRange& block, const tBlockSamples& samples,
                      Wm4::Vector3<float>& vertex, float& w);

/// The largest squared residual of the block's contributing samples at the
/// candidate (vertex, w); 0 when none contributes.
template <typename Real>
double blockVertexError(const tBlockRange& block, const tBlockSamples& samples,
                        const Wm4::Vector3<float>& vertex, float w);

/// Minimises the quadric with the coordinates where mask is 1 fixed at
/// fixed's values, the position kept inside box (around the origin) by
/// clamping and re-solving within the box shrunk by the factor shrink.
/// The result is the position relative to the box and w.
template <typename Real>
Wm4::Vector4<Real> solveBoxedQEF(const tQuadric<Real>& q, Wm4::Vector4<Real> mask,
                                 Wm4::Vector4<Real> fixed, const qzBBox& box, float shrink);

/// Minimises the quadric with the masked coordinates fixed; the directions
/// whose eigenvalues are below 0.001 of the largest are left out.
template <typename Real>
Wm4::Vector4<Real> solveMaskedQEF(const tQuadric<Real>& q, const Wm4::Vector4<Real>& mask,
                                  const Wm4::Vector4<Real>& fixed);

/// v less the least-squares combination of the null-space directions that
/// best matches it in x, y, z.
template <typename Real>
Wm4::Vector4<Real> removeNullSpaceComponents(const Wm4::Vector4<Real>& v,
                                             const std::vector<Wm4::Vector4<Real>>& nullSpace);
