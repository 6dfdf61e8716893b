/*
 * Gives the edge collapse its numbers: error matrices for planes, lines and attribute gradients,
 * the cost and best point of an edge, and the attributes of merged vertices. Error matrices add up
 * in positionMatrices, one per welded position, and an edge is priced by summing its two ends'
 * matrices and solving a small linear system for the cheapest point. Attribute gradients are
 * stored per triangle and summed per vertex; those sums feed both the matrices and the prediction.
 * The order matters: terms are collected, gradients accumulated, and then the attribute error
 * terms initialised from them. State lives in the caller's tables, which a later change of
 * gradient sums must keep in step with the matrices.
 */
#include "CollapseErrorMetric.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Eigen.h>
#include <Wm4/Matrix3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz::collapse {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool isFinite(const tVector& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

tVector toWide(const Wm4::Vector3<float>& v) { return tVector(v[0], v[1], v[2]); }

tErrorMatrix scaled(const tErrorMatrix& a, double s) {
  return {a.xx / s, a.xy / s, a.xz / s, a.yy / s, a.yz / s, a.zz / s};
}

/// S·Sᵀ / Ω of a gradient sum, zero without weight.
tErrorMatrix meanTerm(const tAttributeGradient& sum) {
  // The test is written as a negation so that a non-number as weight also gives the zero matrix
  // instead of spreading through the sums.
  if (!(sum.w > 0.0)) return {};
  const double w = sum.w;
  return {sum.x * sum.x / w, sum.x * sum.y / w, sum.x * sum.z / w,
          sum.y * sum.y / w, sum.y * sum.z / w, sum.z * sum.z / w};
}

/// (W·g, W) of a gradient record: what it adds to a vertex's sum.
tAttributeGradient weighted(const tAttributeGradient& g) { return {g.w * g.x, g.w * g.y, g.w * g.z, g.w}; }

void add(tAttributeGradient& sum, const tAttributeGradient& g) {
  sum.x += g.x, sum.y += g.y, sum.z += g.z, sum.w += g.w;
}
void subtract(tAttributeGradient& sum, const tAttributeGradient& g) {
  sum.x -= g.x, sum.y -= g.y, sum.z -= g.z, sum.w -= g.w;
}

/// One channel that both layouts may have: a term per component of the
/// working layout, weighted by the weight buffer's first vertex.
void appendChannel(std::vector<tAttributeTerm>& terms, int channels, int offset, const qzVertexBuffer& weights,
                   int weightChannels, int weightOffset) {
  // A channel absent from either layout gets no term at all, so it is neither priced nor
  // predicted.
  if (channels <= 0 || weightChannels <= 0) return;
  const std::byte* first = weights.GetVertexQuantity() > 0 ? weights.getDataByte() : nullptr;
  for (int i = 0; i < channels; ++i) {
    // A component the weight buffer does not cover keeps weight 0 but still gets its term: with
    // three normal channels against two weight channels the third costs nothing, yet merged
    // vertices still receive a predicted value for it.
    float weight = 0.0f;
    if (first && i < weightChannels) std::memcpy(&weight, first + weightOffset + 4 * i, sizeof weight);
    terms.push_back({offset + 4 * i, weight});
  }
}

// Adds or removes S·Sᵀ/W for the given vertices in the matrix of their position. The map entry is
// used directly as an index, so it must carry no flag bits, and the gradient sums must be the ones
// the matrix is meant to reflect at that moment.
void addMeanTerms(const tMetricTables& tables, std::span<const std::uint32_t> vertices, double sign) {
  const std::size_t K = tables.termCount();
  for (const std::uint32_t v : vertices) {
    tErrorMatrix& matrix = tables.positionMatrices[tables.positionMap[v]];
    for (std::size_t j = 0; j < K; ++j) {
      if (!(tables.terms[j].weight > 0.0f)) continue;
      const tErrorMatrix term = meanTerm(tables.gradientSums[std::size_t(v) * K + j]);
      if (sign > 0.0)
        matrix += term;
      else
        matrix -= term;
    }
  }
}

} // namespace

// Pseudo-inverse solve through the eigenvectors, used when the factorisation yields a non-number.
// Directions whose eigenvalue is at most a thousandth of the largest are left out, so the point
// does not move where the quadric is almost flat. The result can still be non-finite, for instance
// with a zero trace, and both users in this code replace it by a zero offset.
tVector solveQuadricOffsetEigen(const tErrorMatrix& A, const tVector& b) {
  // Dividing A and b by the same number leaves the solution of A·y = b unchanged and brings the
  // entries near 1.
  const double s = (A.xx + A.yy + A.zz) / 3.0;
  const tErrorMatrix a = s > 0.0 ? scaled(A, s) : A;
  const tVector r(b[0] / s, b[1] / s, b[2] / s);
  Wm4::Eigen<double> eigen(Wm4::Matrix3<double>(a.xx, a.xy, a.xz, a.xy, a.yy, a.yz, a.xz, a.yz, a.zz));
  eigen.EigenStuff3();
  double largest = 0.0;
  for (int i = 0; i < 3; ++i) largest = std::max(largest, std::fabs(eigen.GetEigenvalue(i)));
  tVector y(0.0, 0.0, 0.0);
  for (int i = 0; i < 3; ++i) {
    const double lambda = eigen.GetEigenvalue(i);
    if (!(std::fabs(lambda) > 0.001 * largest)) continue;
    const tVector& e = eigen.GetEigenvector3(i);
    y += (e.Dot(r) / lambda) * e;
  }
  return y;
}

namespace {

/// Two doubles in one register: two independent problems solved side by
/// side, each lane doing the operations of one in the same order, so with
/// the same bits as that one alone.
using tLanes = double __attribute__((vector_size(16)));

/// x0 / y0 and x1 / y1, for divisions that do not wait for each other: of
/// one problem, in the two lanes of one instruction; of two side by side,
/// one instruction each.
void quotients(double x0, double x1, double y0, double y1, double& q0, double& q1) {
  divideTwo(x0, x1, y0, y1, q0, q1);
}
void quotients(tLanes x0, tLanes x1, tLanes y0, tLanes y1, tLanes& q0, tLanes& q1) {
  q0 = x0 / y0;
  q1 = x1 / y1;
}

/// A and b divided by the trace's third s where s > 0, as they are
/// elsewhere: on one problem a branch, on two a choice per lane.
void divideByTrace(const double (&A)[6], const double (&b)[3], double s, double (&a)[6], double (&r)[3]) {
  // The copy comes first because a trace that is not positive returns early, leaving the unscaled
  // values as the result.
  for (int i = 0; i < 6; ++i) a[i] = A[i];
  for (int i = 0; i < 3; ++i) r[i] = b[i];
  if (!(s > 0.0)) return;
  quotients(A[0], A[1], s, s, a[0], a[1]);
  quotients(A[2], A[3], s, s, a[2], a[3]);
  quotients(A[4], A[5], s, s, a[4], a[5]);
  quotients(b[0], b[1], s, s, r[0], r[1]);
  r[2] = b[2] / s;
}
void divideByTrace(const tLanes (&A)[6], const tLanes (&b)[3], tLanes s, tLanes (&a)[6], tLanes (&r)[3]) {
  // The comparison gives a mask per lane. Both choices are computed, and the quotient of a lane
  // with a zero trace is discarded, so one flat edge does not disturb its neighbour.
  const auto byTrace = s > 0.0;
  for (int i = 0; i < 6; ++i) a[i] = byTrace ? A[i] / s : A[i];
  for (int i = 0; i < 3; ++i) r[i] = byTrace ? b[i] / s : b[i];
}

/// The LDLᵀ solve of solveQuadricOffset without the check for non-numbers,
/// of one problem (double) or of two side by side (tLanes): A's six entries
/// (xx, xy, xz, yy, yz, zz) and b. A lone problem pairs its own independent
/// divisions; two problems pair theirs, so neither pays for the other.
template <typename T> [[gnu::always_inline]] inline void factorise(const T (&A)[6], const T (&b)[3], T (&y)[3]) {
  T a[6], r[3];
  divideByTrace(A, b, (A[0] + A[3] + A[5]) * 0.333333333333333, a, r);
  // The 0.0001 added to each diagonal entry keeps the pivots away from zero when A fixes fewer
  // than three directions. As A was scaled to a mean diagonal of 1, it is relative to the error's
  // size. With only zz = 3 and b = (0, 0, 3), the scale is 1, the pivots are 0.0001, 0.0001 and
  // 3.0001, and y is about (0, 0, 0.99997): no drift within the plane.
  const T d1 = a[0] + 0.0001;
  T l10, l20;
  quotients(a[1], a[2], d1, d1, l10, l20);
  const T d2 = a[3] + 0.0001 - l10 * l10 * d1;
  const T l21 = (a[4] - l20 * l10 * d1) / d2;
  const T d3 = a[5] + 0.0001 - l20 * l20 * d1 - l21 * l21 * d2;
  // Forward substitution with the lower factor, then back substitution from the last unknown: y[1]
  // needs y[2], and y[0] needs both.
  const T z1 = r[0];
  const T z2 = r[1] - l10 * z1;
  const T z3 = r[2] - l20 * z1 - l21 * z2;
  y[2] = z3 / d3;
  T z1OverD1, z2OverD2;
  quotients(z1, z2, d1, d2, z1OverD1, z2OverD2);
  y[1] = z2OverD2 - l21 * y[2];
  y[0] = z1OverD1 - l20 * y[2] - l10 * y[1];
}

/// solveQuadricOffset on scalars: false, with nothing written, when the
/// factorisation gives a non-number.
[[gnu::always_inline]] inline bool solveByFactorisation(const tErrorMatrix& A, double b0, double b1, double b2,
                                                        double& x, double& y, double& z) {
  double yl[3];
  factorise<double>({A.xx, A.xy, A.xz, A.yy, A.yz, A.zz}, {b0, b1, b2}, yl);
  // Only non-numbers are refused here; an infinite offset passes and has to be caught by the
  // caller.
  if (std::isnan(yl[0]) || std::isnan(yl[1]) || std::isnan(yl[2])) return false;
  x = yl[0], y = yl[1], z = yl[2];
  return true;
}

} // namespace

tVector solveQuadricOffset(const tErrorMatrix& A, const tVector& b) {
  tVector y;
  if (!solveByFactorisation(A, b[0], b[1], b[2], y[0], y[1], y[2])) return solveQuadricOffsetEigen(A, b);
  return y;
}

tCollapseQuadric combineQuadrics(const tCollapseQuadric& q1, const tCollapseQuadric& q2) {
  tCollapseQuadric q;
  q.w = q1.w + q2.w;
  for (int i = 0; i < 3; ++i) q.p[i] = (q1.w * q1.p[i] + q2.w * q2.p[i]) / q.w;
  q.A = q1.A + q2.A;
  // Re-expanding each quadric about the mean changes its b and c but not its A, which is why the
  // matrices can simply be added.
  const tVector d1 = q.p - q1.p;
  const tVector d2 = q.p - q2.p;
  const tVector A1d1 = q1.A * d1, A2d2 = q2.A * d2;
  for (int i = 0; i < 3; ++i) q.b[i] = (q1.b[i] - A1d1[i]) + (q2.b[i] - A2d2[i]);
  q.c = (d1.Dot(A1d1) - 2.0 * q1.b.Dot(d1) + q1.c) + (d2.Dot(A2d2) - 2.0 * q2.b.Dot(d2) + q2.c);
  tVector y = solveQuadricOffset(q.A, q.b);
  // Without a usable solution the base point stays at the weighted mean, and b and c remain valid
  // there.
  if (!isFinite(y)) y = tVector(0.0, 0.0, 0.0);
  const tVector Ay = q.A * y;
  const tVector b = q.b;
  // The diagonal shift makes y slightly inexact, so b keeps the remainder instead of being set to
  // zero; the quadric therefore still describes the same function.
  for (int i = 0; i < 3; ++i) {
    q.p[i] += y[i];
    q.b[i] = b[i] - Ay[i];
  }
  q.c = ((Ay[0] - 2.0 * b[0]) * y[0] + (Ay[1] - 2.0 * b[1]) * y[1] + (Ay[2] - 2.0 * b[2]) * y[2]) + q.c;
  return q;
}

// Yields the squared distance to the triangle's plane times the length of the cross product, twice
// the area. Legs of 2 and 3 in the xy plane give n = (0, 0, 6) and zz = 6, so a point 0.5 off the
// plane costs 1.5. A degenerate triangle contributes nothing.
tErrorMatrix planeErrorMatrix(const tVector& p0, const tVector& p1, const tVector& p2) {
  const tVector n = (p1 - p0).Cross(p2 - p0);
  const double length = n.Length();
  if (!(length > 0.0) || !std::isfinite(length)) return {};
  return {n[0] * n[0] / length, n[0] * n[1] / length, n[0] * n[2] / length,
          n[1] * n[1] / length, n[1] * n[2] / length, n[2] * n[2] / length};
}

// Yields the squared distance to the line times the segment's squared length. For d = (2, 0, 0)
// the diagonal is 0, 4, 4: sliding along the line is free, and 3 units sideways cost 36.
// Coinciding ends give the zero matrix without a special case.
tErrorMatrix lineErrorMatrix(const tVector& p, const tVector& q) {
  const tVector d = q - p;
  const double l = d.SquaredLength();
  if (!std::isfinite(l)) return {};
  return {l - d[0] * d[0], -d[0] * d[1], -d[0] * d[2], l - d[1] * d[1], -d[1] * d[2], l - d[2] * d[2]};
}

// A move by δ costs w·(g·δ)², the weighted square of the change the gradient predicts for that
// attribute.
tErrorMatrix attributeErrorMatrix(const tAttributeGradient& g) {
  return {g.w * g.x * g.x, g.w * g.x * g.y, g.w * g.x * g.z, g.w * g.y * g.y, g.w * g.y * g.z, g.w * g.z * g.z};
}

// Lists the attribute components to track, with their byte offsets in the working layout. Position
// is not among them, and without a weight buffer the list is empty, which turns the attribute
// functions below into no-ops.
std::vector<tAttributeTerm> collectAttributeTerms(const qzVertexBuffer& working, const qzVertexBuffer* weights) {
  std::vector<tAttributeTerm> terms;
  if (!weights) return terms;
  const qzAttributes& a = working.GetAttributes();
  const qzAttributes& w = weights->GetAttributes();
  const auto scalar = [&](int channels, int offset, int weightChannels, int weightOffset) {
    appendChannel(terms, channels, offset, *weights, weightChannels, weightOffset);
  };
  scalar(a.GetBitangentChannels(), a.GetBitangentOffsetByte(), w.GetBitangentChannels(), w.GetBitangentOffsetByte());
  scalar(a.GetBlendIndicesChannels(), a.GetBlendIndicesOffsetByte(), w.GetBlendIndicesChannels(),
         w.GetBlendIndicesOffsetByte());
  scalar(a.GetBlendWeightChannels(), a.GetBlendWeightOffsetByte(), w.GetBlendWeightChannels(),
         w.GetBlendWeightOffsetByte());
  scalar(a.GetFogChannels(), a.GetFogOffsetByte(), w.GetFogChannels(), w.GetFogOffsetByte());
  scalar(a.GetNormalChannels(), a.GetNormalOffsetByte(), w.GetNormalChannels(), w.GetNormalOffsetByte());
  scalar(a.GetPSizeChannels(), a.GetPSizeOffsetByte(), w.GetPSizeChannels(), w.GetPSizeOffsetByte());
  scalar(a.GetTangentChannels(), a.GetTangentOffsetByte(), w.GetTangentChannels(), w.GetTangentOffsetByte());
  for (int unit = 0; unit < a.GetMaxColors(); ++unit)
    if (a.HasColor(unit) && w.HasColor(unit))
      scalar(a.GetColorChannels(unit), a.GetColorOffsetByte(unit), w.GetColorChannels(unit),
             w.GetColorOffsetByte(unit));
  for (int unit = 0; unit < a.GetMaxTCoords(); ++unit)
    if (a.HasTCoord(unit) && w.HasTCoord(unit))
      scalar(a.GetTCoordChannels(unit), a.GetTCoordOffsetByte(unit), w.GetTCoordChannels(unit),
             w.GetTCoordOffsetByte(unit));
  normalizeAttributeWeights(working, terms);
  return terms;
}

// Makes attribute errors comparable with distances by scaling each weight with (largest box side /
// value range)². An extent of 10 and a range of 2 multiply the weight by 25; the factor stops at
// 1000000. Calling it twice on the same terms scales twice.
void normalizeAttributeWeights(const qzVertexBuffer& working, std::vector<tAttributeTerm>& terms) {
  if (terms.empty()) return;
  tMetricTables view;
  // The cast only lets the table view hold the pointer; nothing is written through it here.
  view.vertices = const_cast<std::byte*>(working.getDataByte());
  view.stride = std::size_t(working.GetVertexSizeByte());
  view.positionOffset = working.GetAttributes().GetPositionOffsetByte();
  const int count = view.vertices ? working.GetVertexQuantity() : 0;
  Wm4::Vector3<float> lower(kInfinity, kInfinity, kInfinity), upper(-kInfinity, -kInfinity, -kInfinity);
  std::vector<float> minimum(terms.size(), kInfinity), maximum(terms.size(), -kInfinity);
  for (int v = 0; v < count; ++v) {
    const Wm4::Vector3<float> p = view.position(std::uint32_t(v));
    for (int axis = 0; axis < 3; ++axis) {
      if (p[axis] < lower[axis]) lower[axis] = p[axis];
      if (p[axis] > upper[axis]) upper[axis] = p[axis];
    }
    for (std::size_t j = 0; j < terms.size(); ++j) {
      const float value = view.component(std::uint32_t(v), terms[j].offset);
      if (value < minimum[j]) minimum[j] = value;
      if (value > maximum[j]) maximum[j] = value;
    }
  }
  const float extent = std::max({upper[0] - lower[0], upper[1] - lower[1], upper[2] - lower[2]});
  for (std::size_t j = 0; j < terms.size(); ++j) {
    const float range = maximum[j] - minimum[j];
    // A nearly constant component keeps its weight, as dividing by a tiny range would blow it up.
    // An empty buffer also ends here, because its range is minus infinity.
    if (!(range > 0.001f)) continue;
    const float ratio = extent / range;
    terms[j].weight *= std::min(ratio * ratio, 1000000.0f);
  }
}

// Finds, per term, the gradient within the triangle's plane that reproduces the differences along
// both edges. With edges (2, 0, 0) and (0, 1, 0) and differences 4 and 3, det is 4, alpha 1 and
// beta 3, so g = (2, 3, 0). Places come from the welded positions and values from the vertices, so
// a seam keeps its separate attributes.
void triangleAttributeGradients(const tMetricTables& tables, std::uint32_t triangle, tAttributeGradient* out) {
  const tTriangle& t = tables.triangles[triangle];
  const tVector p0 = tables.widePosition(t.position[0]);
  const tVector e1 = tables.widePosition(t.position[1]) - p0;
  const tVector e2 = tables.widePosition(t.position[2]) - p0;
  const double g11 = e1.Dot(e1), g22 = e2.Dot(e2), g12 = e1.Dot(e2);
  double det = g11 * g22 - g12 * g12;
  // Parallel or zero edges have no determinant to divide by; 1 avoids the division by zero, and
  // the area, then about zero, takes the record's influence away.
  if (!(det > 0.0)) det = 1.0;
  const float area = float(e1.Cross(e2).Length());
  for (std::size_t j = 0; j < tables.termCount(); ++j) {
    const tAttributeTerm& term = tables.terms[j];
    const double s0 = tables.component(t.vertex[0], term.offset);
    const double d1 = double(tables.component(t.vertex[1], term.offset)) - s0;
    const double d2 = double(tables.component(t.vertex[2], term.offset)) - s0;
    const double alpha = (g22 * d1 - g12 * d2) / det;
    const double beta = (g11 * d2 - g12 * d1) / det;
    const tVector g = alpha * e1 + beta * e2;
    // A switched-off component is still predicted, so it is weighted by area alone. The matrix
    // code tests the term's own weight and thus keeps it out of the cost.
    const float weight = term.weight == 0.0f ? 1.0f : term.weight;
    out[j] = {g[0], g[1], g[2], double(weight * area)};
  }
}

// Stores each triangle's records and adds them to the sums of its three vertices. The sums are
// added to, not reset, so they must start at zero. The records are needed later, when removed
// triangles are subtracted again.
void accumulateAttributeGradients(const tMetricTables& tables) {
  const std::size_t K = tables.termCount();
  if (K == 0) return;
  for (std::uint32_t t = 0; t < tables.triangles.size(); ++t) {
    tAttributeGradient* records = tables.gradients + std::size_t(t) * K;
    triangleAttributeGradients(tables, t, records);
    for (const std::uint32_t v : tables.triangles[t].vertex)
      for (std::size_t j = 0; j < K; ++j) add(tables.gradientSums[std::size_t(v) * K + j], weighted(records[j]));
  }
}

// Builds the spread of the gradients around each vertex: Σ w·g·gᵀ over its triangles minus S·Sᵀ/W.
// Gradients 1 and 3 with weight 1 give 10 − 4²/2 = 2, while equal gradients give 0, so a linear
// attribute costs nothing. Needs the filled records and sums; returns false, with the matrices
// untouched, when no term has a positive weight.
bool initAttributeErrorTerms(const tMetricTables& tables) {
  const std::size_t K = tables.termCount();
  if (std::none_of(tables.terms.begin(), tables.terms.end(), [](const tAttributeTerm& t) { return t.weight > 0.0f; }))
    return false;
  for (std::uint32_t t = 0; t < tables.triangles.size(); ++t)
    for (std::size_t j = 0; j < K; ++j) {
      if (!(tables.terms[j].weight > 0.0f)) continue;
      const tErrorMatrix m = attributeErrorMatrix(tables.gradients[std::size_t(t) * K + j]);
      for (const std::uint32_t p : tables.triangles[t].position) tables.positionMatrices[p] += m;
    }
  constexpr std::uint32_t kDuplicate = 0x80000000u;
  // Entries with the top bit set are skipped, since the flagged value could not serve as an index
  // into the matrices.
  for (std::uint32_t v = 0; v < tables.positionMap.size(); ++v)
    if (!(tables.positionMap[v] & kDuplicate)) addMeanTerms(tables, std::span(&v, 1), -1.0);
  return true;
}

// Counterpart of subtractMeanGradientTerms. The matrices contain −S·Sᵀ/W of the current sums, so
// the term has to be added back while the old sums still stand and subtracted again once they have
// changed; otherwise a stale share stays in the matrix.
void addMeanGradientTerms(const tMetricTables& tables, std::span<const std::uint32_t> vertices) {
  addMeanTerms(tables, vertices, 1.0);
}

void subtractMeanGradientTerms(const tMetricTables& tables, std::span<const std::uint32_t> vertices) {
  addMeanTerms(tables, vertices, -1.0);
}

// combineQuadrics of the two ends' quadrics (unit weights, b = 0, c = 0)
// written out, for two edges side by side: each lane does the operations of
// combineQuadrics in the same order, so it gives the same bits, and the two
// edges' chains of divisions share their instructions.
void edgeCollapseCosts(const tMetricTables& tables, const std::uint32_t (&a)[2], const std::uint32_t (&b)[2],
                       Wm4::Vector3<float>* const (&optimum)[2], float (&cost)[2]) {
  const tErrorMatrix* A1[2] = {&tables.positionMatrices[a[0]], &tables.positionMatrices[a[1]]};
  const tErrorMatrix* A2[2] = {&tables.positionMatrices[b[0]], &tables.positionMatrices[b[1]]};
  const auto entries = [](const tErrorMatrix* const (&m)[2], tLanes (&out)[6]) {
    out[0] = tLanes{m[0]->xx, m[1]->xx}, out[1] = tLanes{m[0]->xy, m[1]->xy}, out[2] = tLanes{m[0]->xz, m[1]->xz};
    out[3] = tLanes{m[0]->yy, m[1]->yy}, out[4] = tLanes{m[0]->yz, m[1]->yz}, out[5] = tLanes{m[0]->zz, m[1]->zz};
  };
  tLanes P[6], Q[6];
  entries(A1, P);
  entries(A2, Q);
  const Wm4::Vector3<float> fa[2] = {tables.position(a[0]), tables.position(a[1])};
  const Wm4::Vector3<float> fb[2] = {tables.position(b[0]), tables.position(b[1])};
  tLanes pa[3], pb[3], m[3], d1[3], d2[3];
  for (int i = 0; i < 3; ++i) {
    pa[i] = tLanes{fa[0][i], fa[1][i]};
    pb[i] = tLanes{fb[0][i], fb[1][i]};
    m[i] = (pa[i] + pb[i]) / 2.0;
    d1[i] = m[i] - pa[i];
    d2[i] = m[i] - pb[i];
  }
  tLanes A[6];
  for (int i = 0; i < 6; ++i) A[i] = P[i] + Q[i];
  const tLanes u0 = P[0] * d1[0] + P[1] * d1[1] + P[2] * d1[2];
  const tLanes u1 = P[1] * d1[0] + P[3] * d1[1] + P[4] * d1[2];
  const tLanes u2 = P[2] * d1[0] + P[4] * d1[1] + P[5] * d1[2];
  const tLanes v0 = Q[0] * d2[0] + Q[1] * d2[1] + Q[2] * d2[2];
  const tLanes v1 = Q[1] * d2[0] + Q[3] * d2[1] + Q[4] * d2[2];
  const tLanes v2 = Q[2] * d2[0] + Q[4] * d2[1] + Q[5] * d2[2];
  // The ends' b and c are zero; their terms are kept, as they decide the
  // sign of a zero and carry a non-number.
  const tLanes bl[3] = {(0.0 - u0) + (0.0 - v0), (0.0 - u1) + (0.0 - v1), (0.0 - u2) + (0.0 - v2)};
  const tLanes zero1 = 0.0 * d1[0] + 0.0 * d1[1] + 0.0 * d1[2];
  const tLanes zero2 = 0.0 * d2[0] + 0.0 * d2[1] + 0.0 * d2[2];
  const tLanes c = ((d1[0] * u0 + d1[1] * u1 + d1[2] * u2) - 2.0 * zero1 + 0.0) +
                   ((d2[0] * v0 + d2[1] * v1 + d2[2] * v2) - 2.0 * zero2 + 0.0);
  tLanes yl[3];
  factorise<tLanes>(A, bl, yl);
  // From here each edge is finished alone, because the fallbacks are decisions of one edge and
  // must not affect the other.
  for (int lane = 0; lane < 2; ++lane) {
    const tErrorMatrix M{A[0][lane], A[1][lane], A[2][lane], A[3][lane], A[4][lane], A[5][lane]};
    const double b0 = bl[0][lane], b1 = bl[1][lane], b2 = bl[2][lane];
    double y0 = yl[0][lane], y1 = yl[1][lane], y2 = yl[2][lane];
    if (std::isnan(y0) || std::isnan(y1) || std::isnan(y2)) {
      const tVector y = solveQuadricOffsetEigen(M, tVector(b0, b1, b2));
      y0 = y[0], y1 = y[1], y2 = y[2];
    }
    // A zero offset prices the collapse at the midpoint, where the value is simply c.
    if (!std::isfinite(y0) || !std::isfinite(y1) || !std::isfinite(y2)) y0 = y1 = y2 = 0.0;
    const double Ay0 = M.xx * y0 + M.xy * y1 + M.xz * y2;
    const double Ay1 = M.xy * y0 + M.yy * y1 + M.yz * y2;
    const double Ay2 = M.xz * y0 + M.yz * y1 + M.zz * y2;
    Wm4::Vector3<float>& x = *optimum[lane];
    x = Wm4::Vector3<float>(float(m[0][lane] + y0), float(m[1][lane] + y1), float(m[2][lane] + y2));
    // A finite double may still overflow when narrowed to float; the midpoint then takes its
    // place.
    if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2]))
      x = Wm4::Vector3<float>(float(0.5 * (pa[0][lane] + pb[0][lane])), float(0.5 * (pa[1][lane] + pb[1][lane])),
                              float(0.5 * (pa[2][lane] + pb[2][lane])));
    const float value = float(((Ay0 - 2.0 * b0) * y0 + (Ay1 - 2.0 * b1) * y1 + (Ay2 - 2.0 * b2) * y2) + c[lane]);
    // A cost that is not a number would break every ordering by cost; infinity puts the edge
    // behind all finite ones.
    cost[lane] = std::isnan(value) ? kInfinity : value;
  }
}

// Fills both lanes with the same edge and drops the second result, so a single edge gets the same
// bits as one priced in a pair.
float edgeCollapseCost(const tMetricTables& tables, std::uint32_t a, std::uint32_t b, Wm4::Vector3<float>& optimum) {
  Wm4::Vector3<float> other;
  float cost[2];
  edgeCollapseCosts(tables, {a, a}, {b, b}, {&optimum, &other}, cost);
  return cost[0];
}

// Works in three steps: predict the survivors' values at x, take the removed triangles out of the
// sums, then add the members' sums to their survivors. Members are located through positionMap, so
// the positions and the map must still be those from before the collapse. The matrices are not
// touched.
void predictMergedAttributes(const tMetricTables& tables,
                             std::span<const std::pair<std::uint32_t, std::uint32_t>> merged,
                             const Wm4::Vector3<float>& x, std::span<const std::uint32_t> removed,
                             tPredictionScratch& scratch) {
  const std::size_t K = tables.termCount();
  if (K == 0) return;
  auto& groups = scratch.bySurvivor;
  groups.clear();
  for (const auto& [member, survivor] : merged) groups.emplace_back(survivor, member);
  // Sorting by survivor, then member, makes each group contiguous and its first entry the lowest
  // member, independent of the input order.
  std::sort(groups.begin(), groups.end());
  const tVector target = toWide(x);
  const auto sum = [&](std::uint32_t v, std::size_t j) -> tAttributeGradient& {
    return tables.gradientSums[std::size_t(v) * K + j];
  };

  for (std::size_t begin = 0; begin < groups.size();) {
    const std::uint32_t survivor = groups[begin].first;
    std::size_t end = begin;
    while (end < groups.size() && groups[end].first == survivor) ++end;
    const std::uint32_t lowest = groups[begin].second;
    const tVector lowestPosition = tables.widePosition(tables.positionMap[lowest]);
    const double others = double(end - begin - 1);
    for (std::size_t j = 0; j < K; ++j) {
      const int offset = tables.terms[j].offset;
      const double lowestValue = tables.component(lowest, offset);
      tVector totalS(0.0, 0.0, 0.0);
      double totalW = 0.0, shift = 0.0, fallback = 0.0;
      for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t m = groups[i].second;
        const tAttributeGradient& s = sum(m, j);
        const tVector S(s.x, s.y, s.z);
        const tVector P = tables.widePosition(tables.positionMap[m]);
        const double value = tables.component(m, offset);
        totalS += S;
        totalW += s.w;
        // Each member extends its value to x along its gradients, weighted by w; the part without
        // x is gathered here. Members at 0 and 2 with values 0 and 4, gradient 2 and weight 1 give
        // shift 0 and, at x = 1, 4·1/2 = 2.
        shift += value * s.w - P.Dot(S);
        if (m == lowest) continue;
        const tVector edge = P - lowestPosition;
        const double length = edge.SquaredLength();
        // Position of x along the edge, measured from its middle. Values 10 and 20 at 0 and 4 with
        // x = 1 give G = −0.25 and 12.5, the linear interpolation. Members at the same place give
        // the plain average.
        const double G = length == 0.0 ? 0.0 : (target - 0.5 * (P + lowestPosition)).Dot(edge) / length;
        fallback += (value - lowestValue) * G + (lowestValue + value) / 2.0;
      }
      double predicted;
      if (totalW > 0.0)
        predicted = (totalS.Dot(target) + shift) / totalW;
      else if (others > 0.0)
        predicted = fallback / others;
      else
        continue;
      const float value = float(predicted);
      // A prediction that is not finite as a float is dropped, leaving the survivor's previous
      // value.
      if (std::isfinite(value)) tables.setComponent(survivor, offset, value);
    }
    begin = end;
  }

  // This follows the prediction, which still uses the vanishing triangles' gradients, and precedes
  // the merging, as the survivors would otherwise inherit their shares.
  for (const std::uint32_t t : removed)
    for (const std::uint32_t v : tables.triangles[t].vertex)
      for (std::size_t j = 0; j < K; ++j) subtract(sum(v, j), weighted(tables.gradients[std::size_t(t) * K + j]));

  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto [survivor, member] = groups[i];
    // The survivor's own sum is already in place; adding it again would count it twice.
    if (member == survivor) continue;
    for (std::size_t j = 0; j < K; ++j) add(sum(survivor, j), sum(member, j));
  }
}

} // namespace qz::collapse
