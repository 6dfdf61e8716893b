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
  if (channels <= 0 || weightChannels <= 0) return;
  const std::byte* first = weights.GetVertexQuantity() > 0 ? weights.getDataByte() : nullptr;
  for (int i = 0; i < channels; ++i) {
    float weight = 0.0f;
    if (first && i < weightChannels) std::memcpy(&weight, first + weightOffset + 4 * i, sizeof weight);
    terms.push_back({offset + 4 * i, weight});
  }
}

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

tVector solveQuadricOffsetEigen(const tErrorMatrix& A, const tVector& b) {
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

/// solveQuadricOffset on scalars, for callers that keep their records in
/// registers: false, with nothing written, when the factorisation gives a
/// non-number.
[[gnu::always_inline]] inline bool solveByFactorisation(const tErrorMatrix& A, double b0, double b1, double b2,
                                                        double& x, double& y, double& z) {
  // The divisions go two to an instruction where they do not wait for each
  // other; each lane rounds as a lone division does, so the answer is the
  // same to the bit.
  const double s = (A.xx + A.yy + A.zz) * 0.333333333333333;
  tErrorMatrix a = A;
  double r0 = b0, r1 = b1, r2 = b2;
  if (s > 0.0) {
    divideTwo(A.xx, A.xy, s, s, a.xx, a.xy);
    divideTwo(A.xz, A.yy, s, s, a.xz, a.yy);
    divideTwo(A.yz, A.zz, s, s, a.yz, a.zz);
    divideTwo(b0, b1, s, s, r0, r1);
    r2 = b2 / s;
  }
  const double d1 = a.xx + 0.0001;
  double l10, l20;
  divideTwo(a.xy, a.xz, d1, d1, l10, l20);
  const double d2 = a.yy + 0.0001 - l10 * l10 * d1;
  const double l21 = (a.yz - l20 * l10 * d1) / d2;
  const double d3 = a.zz + 0.0001 - l20 * l20 * d1 - l21 * l21 * d2;
  const double z1 = r0;
  const double z2 = r1 - l10 * z1;
  const double z3 = r2 - l20 * z1 - l21 * z2;
  const double yz = z3 / d3;
  double z1OverD1, z2OverD2;
  divideTwo(z1, z2, d1, d2, z1OverD1, z2OverD2);
  const double yy = z2OverD2 - l21 * yz;
  const double yx = z1OverD1 - l20 * yz - l10 * yy;
  if (std::isnan(yx) || std::isnan(yy) || std::isnan(yz)) return false;
  x = yx, y = yy, z = yz;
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
  const tVector d1 = q.p - q1.p;
  const tVector d2 = q.p - q2.p;
  const tVector A1d1 = q1.A * d1, A2d2 = q2.A * d2;
  for (int i = 0; i < 3; ++i) q.b[i] = (q1.b[i] - A1d1[i]) + (q2.b[i] - A2d2[i]);
  q.c = (d1.Dot(A1d1) - 2.0 * q1.b.Dot(d1) + q1.c) + (d2.Dot(A2d2) - 2.0 * q2.b.Dot(d2) + q2.c);
  tVector y = solveQuadricOffset(q.A, q.b);
  if (!isFinite(y)) y = tVector(0.0, 0.0, 0.0);
  const tVector Ay = q.A * y;
  const tVector b = q.b;
  for (int i = 0; i < 3; ++i) {
    q.p[i] += y[i];
    q.b[i] = b[i] - Ay[i];
  }
  q.c = ((Ay[0] - 2.0 * b[0]) * y[0] + (Ay[1] - 2.0 * b[1]) * y[1] + (Ay[2] - 2.0 * b[2]) * y[2]) + q.c;
  return q;
}

tErrorMatrix planeErrorMatrix(const tVector& p0, const tVector& p1, const tVector& p2) {
  const tVector n = (p1 - p0).Cross(p2 - p0);
  const double length = n.Length();
  if (!(length > 0.0) || !std::isfinite(length)) return {};
  return {n[0] * n[0] / length, n[0] * n[1] / length, n[0] * n[2] / length,
          n[1] * n[1] / length, n[1] * n[2] / length, n[2] * n[2] / length};
}

tErrorMatrix lineErrorMatrix(const tVector& p, const tVector& q) {
  const tVector d = q - p;
  const double l = d.SquaredLength();
  if (!std::isfinite(l)) return {};
  return {l - d[0] * d[0], -d[0] * d[1], -d[0] * d[2], l - d[1] * d[1], -d[1] * d[2], l - d[2] * d[2]};
}

tErrorMatrix attributeErrorMatrix(const tAttributeGradient& g) {
  return {g.w * g.x * g.x, g.w * g.x * g.y, g.w * g.x * g.z, g.w * g.y * g.y, g.w * g.y * g.z, g.w * g.z * g.z};
}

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

void normalizeAttributeWeights(const qzVertexBuffer& working, std::vector<tAttributeTerm>& terms) {
  if (terms.empty()) return;
  tMetricTables view;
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
    if (!(range > 0.001f)) continue;
    const float ratio = extent / range;
    terms[j].weight *= std::min(ratio * ratio, 1000000.0f);
  }
}

void triangleAttributeGradients(const tMetricTables& tables, std::uint32_t triangle, tAttributeGradient* out) {
  const tTriangle& t = tables.triangles[triangle];
  const tVector p0 = tables.widePosition(t.position[0]);
  const tVector e1 = tables.widePosition(t.position[1]) - p0;
  const tVector e2 = tables.widePosition(t.position[2]) - p0;
  const double g11 = e1.Dot(e1), g22 = e2.Dot(e2), g12 = e1.Dot(e2);
  double det = g11 * g22 - g12 * g12;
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
    const float weight = term.weight == 0.0f ? 1.0f : term.weight;
    out[j] = {g[0], g[1], g[2], double(weight * area)};
  }
}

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
  for (std::uint32_t v = 0; v < tables.positionMap.size(); ++v)
    if (!(tables.positionMap[v] & kDuplicate)) addMeanTerms(tables, std::span(&v, 1), -1.0);
  return true;
}

void addMeanGradientTerms(const tMetricTables& tables, std::span<const std::uint32_t> vertices) {
  addMeanTerms(tables, vertices, 1.0);
}

void subtractMeanGradientTerms(const tMetricTables& tables, std::span<const std::uint32_t> vertices) {
  addMeanTerms(tables, vertices, -1.0);
}

// combineQuadrics of the two ends' quadrics (unit weights, b = 0, c = 0)
// written out on scalars: the same operations in the same order, so the
// same bits, with the records in registers rather than on the stack.
float edgeCollapseCost(const tMetricTables& tables, std::uint32_t a, std::uint32_t b, Wm4::Vector3<float>& optimum) {
  const tErrorMatrix A1 = tables.positionMatrices[a];
  const tErrorMatrix A2 = tables.positionMatrices[b];
  const Wm4::Vector3<float> fa = tables.position(a), fb = tables.position(b);
  const double pa0 = fa[0], pa1 = fa[1], pa2 = fa[2];
  const double pb0 = fb[0], pb1 = fb[1], pb2 = fb[2];
  const double m0 = (pa0 + pb0) / 2.0, m1 = (pa1 + pb1) / 2.0, m2 = (pa2 + pb2) / 2.0;
  const tErrorMatrix A = A1 + A2;
  const double d10 = m0 - pa0, d11 = m1 - pa1, d12 = m2 - pa2;
  const double d20 = m0 - pb0, d21 = m1 - pb1, d22 = m2 - pb2;
  const double u0 = A1.xx * d10 + A1.xy * d11 + A1.xz * d12;
  const double u1 = A1.xy * d10 + A1.yy * d11 + A1.yz * d12;
  const double u2 = A1.xz * d10 + A1.yz * d11 + A1.zz * d12;
  const double v0 = A2.xx * d20 + A2.xy * d21 + A2.xz * d22;
  const double v1 = A2.xy * d20 + A2.yy * d21 + A2.yz * d22;
  const double v2 = A2.xz * d20 + A2.yz * d21 + A2.zz * d22;
  // The ends' b and c are zero; their terms are kept, as they decide the
  // sign of a zero and carry a non-number.
  const double b0 = (0.0 - u0) + (0.0 - v0), b1 = (0.0 - u1) + (0.0 - v1), b2 = (0.0 - u2) + (0.0 - v2);
  const double zero1 = 0.0 * d10 + 0.0 * d11 + 0.0 * d12;
  const double zero2 = 0.0 * d20 + 0.0 * d21 + 0.0 * d22;
  const double c = ((d10 * u0 + d11 * u1 + d12 * u2) - 2.0 * zero1 + 0.0) +
                   ((d20 * v0 + d21 * v1 + d22 * v2) - 2.0 * zero2 + 0.0);
  double y0, y1, y2;
  if (!solveByFactorisation(A, b0, b1, b2, y0, y1, y2)) {
    const tVector y = solveQuadricOffsetEigen(A, tVector(b0, b1, b2));
    y0 = y[0], y1 = y[1], y2 = y[2];
  }
  if (!std::isfinite(y0) || !std::isfinite(y1) || !std::isfinite(y2)) y0 = y1 = y2 = 0.0;
  const double Ay0 = A.xx * y0 + A.xy * y1 + A.xz * y2;
  const double Ay1 = A.xy * y0 + A.yy * y1 + A.yz * y2;
  const double Ay2 = A.xz * y0 + A.yz * y1 + A.zz * y2;
  optimum = Wm4::Vector3<float>(float(m0 + y0), float(m1 + y1), float(m2 + y2));
  if (!std::isfinite(optimum[0]) || !std::isfinite(optimum[1]) || !std::isfinite(optimum[2]))
    optimum = Wm4::Vector3<float>(float(0.5 * (pa0 + pb0)), float(0.5 * (pa1 + pb1)), float(0.5 * (pa2 + pb2)));
  const float cost = float(((Ay0 - 2.0 * b0) * y0 + (Ay1 - 2.0 * b1) * y1 + (Ay2 - 2.0 * b2) * y2) + c);
  return std::isnan(cost) ? kInfinity : cost;
}

void predictMergedAttributes(const tMetricTables& tables,
                             std::span<const std::pair<std::uint32_t, std::uint32_t>> merged,
                             const Wm4::Vector3<float>& x, std::span<const std::uint32_t> removed,
                             tPredictionScratch& scratch) {
  const std::size_t K = tables.termCount();
  if (K == 0) return;
  auto& groups = scratch.bySurvivor;
  groups.clear();
  for (const auto& [member, survivor] : merged) groups.emplace_back(survivor, member);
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
        shift += value * s.w - P.Dot(S);
        if (m == lowest) continue;
        const tVector edge = P - lowestPosition;
        const double length = edge.SquaredLength();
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
      if (std::isfinite(value)) tables.setComponent(survivor, offset, value);
    }
    begin = end;
  }

  for (const std::uint32_t t : removed)
    for (const std::uint32_t v : tables.triangles[t].vertex)
      for (std::size_t j = 0; j < K; ++j) subtract(sum(v, j), weighted(tables.gradients[std::size_t(t) * K + j]));

  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto [survivor, member] = groups[i];
    if (member == survivor) continue;
    for (std::size_t j = 0; j < K; ++j) add(sum(survivor, j), sum(member, j));
  }
}

} // namespace qz::collapse
