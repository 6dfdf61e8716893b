#pragma once

// The error metric of the edge collapse: per-position symmetric error
// matrices built from the planes of the surrounding triangles, the lines of
// boundary and feature edges and, with a weight buffer, the spread of the
// attribute gradients around each vertex; centred quadrics that combine two
// positions and solve for the optimal place; and the attribute values that
// merged vertices take at that place.
//
// Every matrix is centred on its position's current place and enters an edge
// cost with b = 0 and c = 0, so a cost measures only the error that one
// collapse adds. The gradient spread (the scatter of the area-weighted
// attribute gradients around their mean) makes a move across a colour or
// normal change cost and a move along it free.
//
// This source is compiled into the mesh-processing library as well, whose
// balanced quadric collapse uses tCollapseQuadric, combineQuadrics and the
// two solves; it depends on the scene graph's vertex buffer and the Wm4 layer
// only. Nothing here keeps state or locks: every table belongs to the caller.

#include <Wm4/Vector3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace qz {
class qzVertexBuffer;
} // namespace qz

namespace qz::collapse {

using tVector = Wm4::Vector3<double>;

/// One float component of a vertex attribute taking part in the error.
struct tAttributeTerm {
  /// Byte offset of the component within a vertex of the working buffer.
  int offset = 0;
  float weight = 0.0f;
};

/// x0 / y0 and x1 / y1 in one instruction, for divisions that do not wait
/// for each other: each lane rounds as a lone division does, so the
/// quotients are the same to the bit.
inline void divideTwo(double x0, double x1, double y0, double y1, double& first, double& second) {
  using tPair = double __attribute__((vector_size(16)));
  const tPair q = tPair{x0, x1} / tPair{y0, y1};
  first = q[0];
  second = q[1];
}

/// A symmetric 3 x 3 matrix of doubles; its error for a displacement y is
/// yᵀ A y.
struct tErrorMatrix {
  double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;

  tErrorMatrix& operator+=(const tErrorMatrix& o) {
    xx += o.xx, xy += o.xy, xz += o.xz, yy += o.yy, yz += o.yz, zz += o.zz;
    return *this;
  }
  tErrorMatrix& operator-=(const tErrorMatrix& o) {
    xx -= o.xx, xy -= o.xy, xz -= o.xz, yy -= o.yy, yz -= o.yz, zz -= o.zz;
    return *this;
  }
  friend tErrorMatrix operator+(tErrorMatrix a, const tErrorMatrix& b) { return a += b; }
  friend tErrorMatrix operator-(tErrorMatrix a, const tErrorMatrix& b) { return a -= b; }
  tVector operator*(const tVector& y) const {
    return tVector(xx * y[0] + xy * y[1] + xz * y[2], xy * y[0] + yy * y[1] + yz * y[2],
                   xz * y[0] + yz * y[1] + zz * y[2]);
  }
  /// yᵀ A y.
  double error(const tVector& y) const { return y.Dot(*this * y); }
};

/// Per triangle and term: the gradient (x, y, z) of the term's linear
/// interpolation over the triangle and its weight W. Per vertex and term the
/// same record holds the gradient sum: Σ W·g and Σ W over its triangles.
struct tAttributeGradient {
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
};

/// A quadric relative to its centre p: Q(x) = (x − p)ᵀ A (x − p) − 2 bᵀ (x − p)
/// + c, so that c is its value at the centre; w weighs the centre when two
/// quadrics combine.
struct tCollapseQuadric {
  tErrorMatrix A;
  tVector b{0.0, 0.0, 0.0};
  double c = 0.0;
  tVector p{0.0, 0.0, 0.0};
  double w = 0.0;
};

/// The sum of two quadrics, re-centred at its minimum: the centre is the
/// optimal position and c the error there. The minimum is looked for from
/// the weighted mean of the two centres (solveQuadricOffset); an offset that
/// comes out non-finite leaves the centre at that mean, so that no
/// non-number ever becomes a position.
tCollapseQuadric combineQuadrics(const tCollapseQuadric& q1, const tCollapseQuadric& q2);

/// The offset y that solves A·y = b, by an LDLᵀ factorisation of A scaled by
/// its mean diagonal with 0.0001 added on the diagonal (which holds the
/// offset near 0 along directions where A is nearly singular). When that
/// gives a non-number, solveQuadricOffsetEigen answers instead.
tVector solveQuadricOffset(const tErrorMatrix& A, const tVector& b);
/// The solve through the eigen decomposition of A (scaled by trace / 3),
/// leaving out eigenvalues below 0.001 of the largest magnitude.
tVector solveQuadricOffsetEigen(const tErrorMatrix& A, const tVector& b);

/// n nᵀ / |n| for n = (p1 − p0) × (p2 − p0): twice the area times the outer
/// product of the unit normal. A triangle of zero area gives the zero matrix,
/// the limit of that product (0/0 would poison every sum it enters).
tErrorMatrix planeErrorMatrix(const tVector& p0, const tVector& p1, const tVector& p2);
/// |d|²·I − d dᵀ for d = q − p: the squared distance from the line times
/// the squared length of the edge. Ends that are not finite define no line:
/// the zero matrix, so that a broken position does not make the matrices of
/// its neighbours non-numbers.
tErrorMatrix lineErrorMatrix(const tVector& p, const tVector& q);
/// W·g·gᵀ of one gradient record.
tErrorMatrix attributeErrorMatrix(const tAttributeGradient& gradient);

/// The attribute components both the working buffer and the weight buffer
/// have, in channel order (bitangent, blend indices, blend weight, fog,
/// normal, point size, tangent, colour units, texture-coordinate units), one
/// term per component of the working layout, weighted by the weight buffer's
/// first vertex; then normalizeAttributeWeights. A component the weight
/// buffer lacks (fewer channels, no vertex) weighs 0. Empty without weights.
std::vector<tAttributeTerm> collectAttributeTerms(const qz::qzVertexBuffer& working,
                                                  const qz::qzVertexBuffer* weights);
/// Scales each weight by min((E / range)², 1000000) when the component's
/// range over the buffer exceeds 0.001, E being the largest extent of the
/// positions: an attribute that sweeps its whole range then weighs like a
/// displacement across the whole mesh. In float, as stored.
void normalizeAttributeWeights(const qz::qzVertexBuffer& working, std::vector<tAttributeTerm>& terms);

/// The triangle record of the collapse: three representative vertices in
/// winding order, three edge slots (slot k: corner k to corner k + 1) and
/// the position ids of the three corners, kept beside the vertices (always
/// their position map values) so that walking a triangle's corners reads one
/// record.
struct tTriangle {
  std::uint32_t vertex[3];
  std::uint32_t edge[3];
  std::uint32_t position[3];
};

/// The caller's tables, as the metric reads and changes them. Vertices are
/// those of the working buffer (any stride: components are read bytewise);
/// a vertex's position id (positionMap, top bit clear for representatives)
/// names the vertex whose position the class shares.
struct tMetricTables {
  std::byte* vertices = nullptr;
  std::size_t stride = 0;
  int positionOffset = 0;
  /// One per vertex.
  std::span<const std::uint32_t> positionMap;
  /// One per position id.
  tErrorMatrix* positionMatrices = nullptr;
  std::span<const tTriangle> triangles;
  std::span<const tAttributeTerm> terms;
  /// Triangle t's record of term j at t·K + j.
  tAttributeGradient* gradients = nullptr;
  /// Vertex v's sum of term j at v·K + j.
  tAttributeGradient* gradientSums = nullptr;

  float component(std::uint32_t vertex, int offset) const {
    float value;
    std::memcpy(&value, vertices + std::size_t(vertex) * stride + std::size_t(offset), sizeof value);
    return value;
  }
  void setComponent(std::uint32_t vertex, int offset, float value) const {
    std::memcpy(vertices + std::size_t(vertex) * stride + std::size_t(offset), &value, sizeof value);
  }
  /// The position stored at a vertex (of a position id: its class's).
  Wm4::Vector3<float> position(std::uint32_t vertex) const {
    float xyz[3];
    std::memcpy(xyz, vertices + std::size_t(vertex) * stride + std::size_t(positionOffset), sizeof xyz);
    return Wm4::Vector3<float>(xyz[0], xyz[1], xyz[2]);
  }
  void setPosition(std::uint32_t vertex, const Wm4::Vector3<float>& p) const {
    const float xyz[3] = {p[0], p[1], p[2]};
    std::memcpy(vertices + std::size_t(vertex) * stride + std::size_t(positionOffset), xyz, sizeof xyz);
  }
  tVector widePosition(std::uint32_t vertex) const {
    const Wm4::Vector3<float> p = position(vertex);
    return tVector(p[0], p[1], p[2]);
  }
  std::size_t termCount() const { return terms.size(); }
};

/// The gradients of every term over triangle t (from its corners' position
/// ids and its vertices' own values) into out[0 .. K−1]. A degenerate Gram
/// determinant counts as 1; a term of weight 0 weighs the area alone, so
/// that the prediction still has area-weighted gradients of it.
void triangleAttributeGradients(const tMetricTables& tables, std::uint32_t triangle, tAttributeGradient* out);
/// Every triangle's gradients, and every vertex's sums from them.
void accumulateAttributeGradients(const tMetricTables& tables);
/// Adds the gradient scatter of the positive terms to the position matrices;
/// false (nothing done) when no term has a positive weight.
bool initAttributeErrorTerms(const tMetricTables& tables);
/// ± S·Sᵀ / Ω of each listed vertex's positive terms on its position's
/// matrix, which follows the changed means around a collapse.
void addMeanGradientTerms(const tMetricTables& tables, std::span<const std::uint32_t> vertices);
void subtractMeanGradientTerms(const tMetricTables& tables, std::span<const std::uint32_t> vertices);

/// The cost of collapsing positions a and b into one, and where that one
/// goes. A cost that is not a number is +∞.
float edgeCollapseCost(const tMetricTables& tables, std::uint32_t a, std::uint32_t b,
                       Wm4::Vector3<float>& optimum);
/// edgeCollapseCost of the edges (a[0], b[0]) and (a[1], b[1]) at once, to
/// the bit as each alone.
void edgeCollapseCosts(const tMetricTables& tables, const std::uint32_t (&a)[2], const std::uint32_t (&b)[2],
                       Wm4::Vector3<float>* const (&optimum)[2], float (&cost)[2]);

/// Scratch lists of predictMergedAttributes, cleared (not freed) per call.
struct tPredictionScratch {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bySurvivor;
};

/// New attribute values for each group of merged vertices at position x:
/// the ΣΩ-weighted mean of every member's linear extrapolation, or with no
/// weight the interpolation along the collapsed edge; non-finite values are
/// not written. Then the removed triangles leave the gradient sums, and each
/// survivor takes its members' sums. `merged` is the sorted (member,
/// survivor) list, survivors included; positions are read before the kept
/// position moves.
void predictMergedAttributes(const tMetricTables& tables,
                             std::span<const std::pair<std::uint32_t, std::uint32_t>> merged,
                             const Wm4::Vector3<float>& x, std::span<const std::uint32_t> removed,
                             tPredictionScratch& scratch);

} // namespace qz::collapse
