// The collapse error metric on hand-made tables: costs and optima, weight
// selection and normalisation, the offset solves, the merged-attribute
// prediction, and the heap's tie rules that order equal costs.

#include "CollapseErrorMetric.h"
#include "EdgeHeap.h"
#include "SimplificationMeshes.h"
#include "SingleMeshSimplifier.h"

#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace qz::collapse;
using namespace simplificationtest;
using SingleMeshSimplification::EdgeHeap;
using SingleMeshSimplification::SingleMeshSimplifier;

namespace {

/// A working buffer and the tables a metric call reads, one position id per
/// vertex.
struct Tables {
  explicit Tables(const qz::qzAttributes& layout, const std::vector<tVector3f>& positions)
      : buffer(new qz::qzVertexBuffer(layout, int(positions.size()))), matrices(positions.size()) {
    for (std::uint32_t v = 0; v < positions.size(); ++v) {
      buffer->Position3(int(v)) = positions[v];
      map.push_back(v);
    }
  }
  tMetricTables view() {
    tMetricTables t;
    t.vertices = buffer->getDataByte();
    t.stride = std::size_t(buffer->GetVertexSizeByte());
    t.positionOffset = buffer->GetAttributes().GetPositionOffsetByte();
    t.positionMap = map;
    t.positionMatrices = matrices.data();
    t.triangles = triangles;
    t.terms = terms;
    t.gradients = gradients.data();
    t.gradientSums = sums.data();
    return t;
  }
  qz::qzPointer<qz::qzVertexBuffer> buffer;
  std::vector<std::uint32_t> map;
  std::vector<tErrorMatrix> matrices;
  std::vector<tTriangle> triangles;
  std::vector<tAttributeTerm> terms;
  std::vector<tAttributeGradient> gradients, sums;
};

qz::qzAttributes withColor(int channels) {
  qz::qzAttributes layout = positionsOnly();
  layout.SetColorChannels(0, channels);
  return layout;
}

} // namespace

TEST(CollapseErrorMetric, AFlatInteriorEdgeCostsNothingAndLandsOnItsMidpoint) {
  const auto mesh = makeGrid(4);
  SingleMeshSimplifier run(*mesh, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(run.prepare(), 0u);
  const auto interior = [&](std::uint32_t p) {
    const tVector3f x = run.metric().position(p);
    return x[0] > 0.0f && x[0] < 1.0f && x[1] > 0.0f && x[1] < 1.0f;
  };
  int checked = 0;
  for (std::uint32_t e = 0; e < run.edges().size(); ++e) {
    const auto& edge = run.edges()[e];
    if (!interior(edge.end[0]) || !interior(edge.end[1])) continue;
    const tVector3f a = run.metric().position(edge.end[0]), b = run.metric().position(edge.end[1]);
    EXPECT_EQ(run.heap().key(e), 0.0f) << "edge " << e;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(edge.optimum[i], float((double(a[i]) + double(b[i])) / 2.0));
    ++checked;
  }
  EXPECT_EQ(checked, 16);  // the 3 x 3 inner vertices: 12 grid edges and 4 diagonals
}

TEST(CollapseErrorMetric, EqualMatricesAtBothEndsGiveTheMidpointAndHalfTheQuadraticForm) {
  Tables tables(positionsOnly(), {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, -1.0f}});
  const tErrorMatrix A{2.0, 0.5, 0.0, 3.0, 0.25, 1.0};
  tables.matrices = {A, A};
  tVector3f optimum;
  const float cost = edgeCollapseCost(tables.view(), 0, 1, optimum);
  const tVector d(1.0, 2.0, -1.0);
  EXPECT_FLOAT_EQ(cost, float(A.error(d) / 2.0));
  EXPECT_EQ(optimum, tVector3f(0.5f, 1.0f, -0.5f));
}

TEST(CollapseErrorMetric, PlaneAndLineMatrices) {
  const tErrorMatrix right = planeErrorMatrix({0, 0, 0}, {2, 0, 0}, {0, 1, 0});
  EXPECT_EQ(right.zz, 2.0);  // twice the area on the normal
  EXPECT_EQ(right.xx + right.yy + std::fabs(right.xy) + std::fabs(right.xz) + std::fabs(right.yz), 0.0);
  // Collinear corners (a CAD sliver): the limit of 2·area·n̂n̂ᵀ, not 0/0.
  const tErrorMatrix sliver = planeErrorMatrix({0, 0, 0}, {1, 1, 1}, {3, 3, 3});
  for (const double value : {sliver.xx, sliver.xy, sliver.xz, sliver.yy, sliver.yz, sliver.zz}) EXPECT_EQ(value, 0.0);
  const tErrorMatrix line = lineErrorMatrix({1, 1, 1}, {3, 1, 1});
  EXPECT_EQ(line.xx, 0.0);
  EXPECT_EQ(line.yy, 4.0);
  EXPECT_EQ(line.zz, 4.0);
  // An end that is no number or infinite defines no line.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const tErrorMatrix& m : {lineErrorMatrix({nan, 0, 0}, {1, 0, 0}), lineErrorMatrix({0, 0, 0}, {1, inf, 0}),
                                planeErrorMatrix({0, 0, 0}, {nan, 1, 0}, {0, 1, 1})})
    for (const double value : {m.xx, m.xy, m.xz, m.yy, m.yz, m.zz}) EXPECT_EQ(value, 0.0);
}

TEST(CollapseErrorMetric, WeightsAreNormalisedByTheRangeOfTheirComponent) {
  // Largest extent 100. Ranges: E/10,000 (capped at 1,000,000 rather than
  // 10^8), at most 0.001 (raw), E/10 (× 100), exactly 0.001 (raw).
  struct Case {
    float low, high, weight, expected;
  };
  const Case cases[4] = {{0.0f, 0.01f, 2.0f, 2e6f}, {0.0f, 0.0005f, 3.0f, 3.0f},
                         {0.0f, 10.0f, 0.5f, 50.0f}, {0.0f, 0.001f, 7.0f, 7.0f}};
  Tables tables(withColor(4), {{0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}});
  qz::qzPointer<qz::qzVertexBuffer> weights = new qz::qzVertexBuffer(withColor(4), 1);
  for (int i = 0; i < 4; ++i) {
    tables.buffer->ColorTuple(0, 0)[i] = cases[i].low;
    tables.buffer->ColorTuple(0, 1)[i] = cases[i].high;
    weights->ColorTuple(0, 0)[i] = cases[i].weight;
  }
  const std::vector<tAttributeTerm> terms = collectAttributeTerms(*tables.buffer, weights.get());
  ASSERT_EQ(terms.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(terms[std::size_t(i)].offset, withColor(4).GetColorOffsetByte(0) + 4 * i);
    EXPECT_FLOAT_EQ(terms[std::size_t(i)].weight, cases[i].expected) << "component " << i;
  }
}

TEST(CollapseErrorMetric, TermsFollowTheChannelsBothBuffersHave) {
  qz::qzAttributes mesh = withNormals();
  mesh.SetTangentChannels(3);
  mesh.SetColorChannels(0, 3);
  mesh.SetTCoordChannels(0, 3);
  qz::qzPointer<qz::qzVertexBuffer> working = new qz::qzVertexBuffer(mesh, 1);

  qz::qzAttributes all = mesh;
  all.SetTCoordChannels(0, 2);  // one component short
  qz::qzPointer<qz::qzVertexBuffer> weights = new qz::qzVertexBuffer(all, 1);
  for (float* tuple : {weights->NormalTuple(0), weights->TangentTuple(0), weights->ColorTuple(0, 0)})
    for (int i = 0; i < 3; ++i) tuple[i] = 1.0f;
  weights->TCoordTuple(0, 0)[0] = weights->TCoordTuple(0, 0)[1] = 0.5f;
  const std::vector<tAttributeTerm> terms = collectAttributeTerms(*working, weights.get());
  // Normal, tangent, colour, texture coordinates; the third coordinate the
  // weights lack weighs 0 instead of being read past their one vertex.
  std::vector<int> offsets;
  std::vector<float> values;
  for (const auto& term : terms) offsets.push_back(term.offset), values.push_back(term.weight);
  std::vector<int> expected;
  for (const int base : {mesh.GetNormalOffsetByte(), mesh.GetTangentOffsetByte(), mesh.GetColorOffsetByte(0),
                         mesh.GetTCoordOffsetByte(0)})
    for (int i = 0; i < 3; ++i) expected.push_back(base + 4 * i);
  EXPECT_EQ(offsets, expected);
  EXPECT_EQ(values, std::vector<float>({1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0}));

  qz::qzPointer<qz::qzVertexBuffer> empty = new qz::qzVertexBuffer(all, 0);
  for (const auto& term : collectAttributeTerms(*working, empty.get())) EXPECT_EQ(term.weight, 0.0f);
  qz::qzAttributes colorOnly = positionsOnly();
  colorOnly.SetColorChannels(1, 4);  // a unit the mesh does not have
  qz::qzPointer<qz::qzVertexBuffer> foreign = new qz::qzVertexBuffer(colorOnly, 1);
  EXPECT_TRUE(collectAttributeTerms(*working, foreign.get()).empty());
  EXPECT_TRUE(collectAttributeTerms(*working, nullptr).empty());
}

TEST(CollapseErrorMetric, TheEigenSolveRunsOnlyWhenTheFactorisationGivesANonNumber) {
  // A regular matrix: the regularised factorisation, which holds the offset
  // slightly short of the exact solution 1 that the eigen solve gives.
  const tVector regular = solveQuadricOffset({2, 0, 0, 2, 0, 2}, {2, 2, 2});
  const double s = 6.0 * 0.333333333333333;
  EXPECT_DOUBLE_EQ(regular[0], (2.0 / s) / (2.0 / s + 0.0001));
  EXPECT_EQ(solveQuadricOffsetEigen({2, 0, 0, 2, 0, 2}, {2, 2, 2})[0], 1.0);
  // A negative trace is not scaled, and xx + 0.0001 = 0 makes the first
  // pivot 0/0; only the eigenvalue -1 is kept of -0.0001, 0, -1.
  const tErrorMatrix pivotless{-0.0001, 0, 0, 0, 0, -1};
  const tVector y = solveQuadricOffset(pivotless, {1, 2, 3});
  const double s3 = (-0.0001 + 0.0 - 1.0) / 3.0;
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 0.0);
  EXPECT_DOUBLE_EQ(y[2], -(3.0 / s3));
  EXPECT_EQ(y, solveQuadricOffsetEigen(pivotless, {1, 2, 3}));
}

TEST(CollapseErrorMetric, ANonFiniteOffsetKeepsTheCombinedCentreAtTheMean) {
  // Without curvature the pull 1e305 overflows the offset to infinity.
  tCollapseQuadric a, b;
  a.b = {1e305, 0, 0};
  a.c = 5;
  a.w = 1;
  b.p = {2, 4, 6};
  b.w = 3;
  const tCollapseQuadric q = combineQuadrics(a, b);
  EXPECT_EQ(q.p, tVector(1.5, 3.0, 4.5));
  EXPECT_EQ(q.c, 5.0 - 2.0 * 1e305 * 1.5);
}

TEST(CollapseErrorMetric, AnEdgeCostIsTheCombinedQuadricOfItsEndsToTheBit) {
  // The cost is combineQuadrics of the two ends (unit weight, no b, no c)
  // written out: cost, sign of a zero cost and optimum must be the same
  // bits, including the solve's fallbacks and non-finite ends.
  const double inf = std::numeric_limits<double>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    tVector3f a, b;
    tErrorMatrix A, B;
  };
  const tErrorMatrix general{2.0, 0.5, -0.25, 3.0, 0.125, 1.5};
  const tErrorMatrix minusZeros{-0.0, -0.0, -0.0, -0.0, -0.0, -0.0};
  const Case cases[] = {
      {"general matrices", {0.1f, -0.2f, 0.3f}, {1.0f, 2.0f, -1.0f}, general, {1.0, -0.5, 0.0, 0.75, 0.25, 4.0}},
      {"zero matrices (a flat region ties at 0)", {-0.5f, 0.25f, 0.0f}, {-0.25f, 0.5f, 0.0f}, {}, {}},
      // The optimum's x is the mean (−0) plus a zero offset: +0, as the
      // offset's b is (0 − 0) + (0 − 0), not −0 − 0.
      {"zero matrices, ends on x = -0", {-0.0f, 1.0f, 2.0f}, {-0.0f, 3.0f, -4.0f}, {}, {}},
      {"one plane, ends on it", {-1.0f, -2.0f, 0.0f}, {-3.0f, -1.0f, 0.0f}, {0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 2}},
      {"a line matrix across the edge", {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1, 0, 0, 0, 0, 1}, {}},
      {"first pivot 0/0: the eigen solve", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 2.0f}, {-0.0001, 0, 0, 0, 0, -1}, {}},
      {"an infinite matrix entry", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {inf, 0, 0, 1, 0, 1}, general},
      {"an end at infinity", {0.0f, 0.0f, 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, general,
       general},
      {"a non-number end", {nan, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, general, general},
      {"ends far apart overflow the float cost", {-3e38f, 0.0f, 0.0f}, {3e38f, 1e38f, 0.0f}, general, general},
      {"an optimum beyond the float range: the midpoint", {3e38f, 0.0f, 0.0f}, {3.4e38f, 0.0f, 0.0f},
       {-2.0, -0.5, 0.25, -3.0, -0.125, -1.5}, {4.0, 1.0, -0.5, 6.0, 0.25, 3.0}},
      // Line matrices hold negative zeros (−d·d with one part 0).
      {"negative zeros, ends apart on every axis", {-1.0f, -1.0f, -1.0f}, {1.0f, 2.0f, 3.0f}, minusZeros, minusZeros},
      {"negative zeros, ends apart on one axis", {0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, minusZeros, {}},
      {"negative zeros, coincident ends", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, minusZeros, minusZeros},
  };
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  // The number of ends that differ from combineQuadrics in any bit. The
  // edge is costed alone, and beside another in the second lane of a pair:
  // a partner that takes the eigen solve, or an ordinary one, by turns, so
  // that neither lane's fallback reaches into the other.
  int turn = 0;
  const auto mismatch = [&](const tVector3f& a, const tVector3f& b, const tErrorMatrix& A, const tErrorMatrix& B) {
    const bool eigenPartner = turn++ % 2 == 0;
    Tables tables(positionsOnly(), {a, b, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 2.0f}});
    tables.matrices = {A, B, eigenPartner ? tErrorMatrix{-0.0001, 0, 0, 0, 0, -1} : general, {}};
    tVector3f optimum;
    const float cost = edgeCollapseCost(tables.view(), 0, 1, optimum);
    tVector3f partnerAlone, pairOptimum[2];
    const float partnerCost = edgeCollapseCost(tables.view(), 2, 3, partnerAlone);
    float pairCost[2];
    edgeCollapseCosts(tables.view(), {2, 0}, {3, 1}, {&pairOptimum[0], &pairOptimum[1]}, pairCost);
    EXPECT_EQ(bits(pairCost[0]), bits(partnerCost));
    EXPECT_EQ(bits(pairCost[1]), bits(cost));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bits(pairOptimum[0][i]), bits(partnerAlone[i])) << "axis " << i;
      EXPECT_EQ(bits(pairOptimum[1][i]), bits(optimum[i])) << "axis " << i;
    }

    tCollapseQuadric qa, qb;
    qa.A = A;
    qa.p = tVector(a[0], a[1], a[2]);
    qa.w = 1.0;
    qb.A = B;
    qb.p = tVector(b[0], b[1], b[2]);
    qb.w = 1.0;
    const tCollapseQuadric q = combineQuadrics(qa, qb);
    tVector3f expected(float(q.p[0]), float(q.p[1]), float(q.p[2]));
    if (!std::isfinite(expected[0]) || !std::isfinite(expected[1]) || !std::isfinite(expected[2])) {
      const tVector middle = 0.5 * (qa.p + qb.p);
      expected = tVector3f(float(middle[0]), float(middle[1]), float(middle[2]));
    }
    const float expectedCost = std::isnan(float(q.c)) ? std::numeric_limits<float>::infinity() : float(q.c);
    EXPECT_EQ(bits(cost), bits(expectedCost)) << cost << " against " << expectedCost;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(optimum[i]), bits(expected[i])) << "axis " << i;
    return bits(cost) != bits(expectedCost) || bits(optimum[0]) != bits(expected[0]) ||
           bits(optimum[1]) != bits(expected[1]) || bits(optimum[2]) != bits(expected[2]);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mismatch(c.a, c.b, c.A, c.B);
  }
  // A seeded sweep of plane sums and ends with full mantissas: a sum taken
  // in another order rounds apart in some of them.
  std::mt19937_64 random(210);
  const auto unit = [&] { return double(random() >> 11) * 0x1p-52 - 1.0; };
  const auto planes = [&] {
    tErrorMatrix m;
    for (std::uint64_t k = random() % 4; k > 0; --k) {
      const double n[3] = {unit(), unit(), unit()}, s = 1.0 + 3.0 * (unit() + 1.0);
      m += tErrorMatrix{s * n[0] * n[0], s * n[0] * n[1], s * n[0] * n[2], s * n[1] * n[1], s * n[1] * n[2],
                        s * n[2] * n[2]};
    }
    return m;
  };
  const auto end = [&] { return tVector3f(float(2.0 * unit()), float(2.0 * unit()), float(2.0 * unit())); };
  int differing = 0;
  for (int i = 0; i < 20000 && differing < 5; ++i) {
    SCOPED_TRACE(::testing::Message() << "sweep case " << i);
    const tErrorMatrix A = planes(), B = planes();
    const tVector3f a = end();
    tVector3f b = end();
    if (i % 5 == 0) b[int(random() % 3)] = a[int(random() % 3)];
    differing += mismatch(a, b, A, B);
  }
}

TEST(CollapseErrorMetric, MergedAttributesArePredictedAtTheNewPosition) {
  // Two members at x = 0 and x = 2 holding 0.25 and 0.75, merged into
  // vertex 1 (the grouping's survivor of a pair).
  struct Case {
    const char* name;
    float x;
    bool weighted;
    float expected;
  };
  const Case cases[] = {
      {"no weight, at the lower member (G = -0.5)", 0.0f, false, 0.25f},
      {"no weight, at the other member (G = 0.5)", 2.0f, false, 0.75f},
      {"no weight, half way", 1.0f, false, 0.5f},
      {"gradients of the field 0.25 + x / 4 reproduce it", 1.0f, true, 0.5f},
      {"and extrapolate it", 3.0f, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables(withColor(1), {{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}});
    tables.buffer->ColorTuple(0, 0)[0] = 0.25f;
    tables.buffer->ColorTuple(0, 1)[0] = 0.75f;
    tables.terms = {{withColor(1).GetColorOffsetByte(0), 1.0f}};
    tables.sums.assign(2, {});
    if (c.weighted) tables.sums = {{0.25, 0.0, 0.0, 1.0}, {0.25, 0.0, 0.0, 1.0}};
    tPredictionScratch scratch;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> merged = {{0, 1}, {1, 1}};
    predictMergedAttributes(tables.view(), merged, {c.x, 0.0f, 0.0f}, {}, scratch);
    EXPECT_FLOAT_EQ(tables.buffer->ColorTuple(0, 1)[0], c.expected);
    EXPECT_EQ(tables.buffer->ColorTuple(0, 0)[0], 0.25f);  // not the survivor
    EXPECT_EQ(tables.sums[1].w, c.weighted ? 2.0 : 0.0);  // the member's sums joined the survivor's
  }
}

TEST(EdgeHeapTieRules, EqualKeysDecideBySlot) {
  struct Case {
    const char* name;
    std::vector<float> keys;
    std::vector<std::uint32_t> order;  // the edges popped, in order
  };
  const Case cases[] = {
      {"equal keys never swap", {2, 2, 2, 2}, {0, 3, 2, 1}},
      {"equal children: the right one moves up", {3, 1, 1}, {2, 1, 0}},
      {"a lone left child swaps only when strictly smaller", {1, 1}, {0, 1}},
      {"distinct keys pop in order", {5, 4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeHeap heap;
    heap.build(c.keys);
    std::vector<std::uint32_t> popped;
    while (!heap.empty()) {
      popped.push_back(heap.top());
      heap.remove(heap.top());
    }
    EXPECT_EQ(popped, c.order);
  }
}

TEST(EdgeHeapTieRules, RekeyAndRemoveKeepTheOrder) {
  EdgeHeap heap;
  heap.build({4, 3, 2, 1, 0});
  EXPECT_EQ(heap.top(), 4u);
  heap.rekey(4, 10);  // grew: sinks
  EXPECT_EQ(heap.top(), 3u);
  heap.rekey(0, -1);  // shrank: rises
  EXPECT_EQ(heap.top(), 0u);
  heap.rekey(0, -1);  // unchanged: nothing
  heap.remove(1);
  heap.remove(1);  // no longer in
  EXPECT_FALSE(heap.contains(1));
  std::vector<std::uint32_t> popped;
  while (!heap.empty()) {
    popped.push_back(heap.top());
    heap.remove(heap.top());
  }
  EXPECT_EQ(popped, std::vector<std::uint32_t>({0, 3, 2, 4}));
}

namespace {

/// The heap's rules written plainly over arrays of keys and edges: the model
/// the heap must follow step for step.
struct ModelHeap {
  std::vector<float> keys;
  std::vector<std::uint32_t> edges;
  /// Edge i with keys[i] in slot i, sifted down bottom-up.
  static ModelHeap built(const std::vector<float>& keys) {
    ModelHeap model{keys, {}};
    for (std::uint32_t i = 0; i < keys.size(); ++i) model.edges.push_back(i);
    for (std::size_t i = keys.size() / 2; i-- > 0;) model.down(i);
    return model;
  }
  void swap(std::size_t a, std::size_t b) {
    std::swap(keys[a], keys[b]);
    std::swap(edges[a], edges[b]);
  }
  void down(std::size_t s) {
    for (std::size_t c = 2 * s + 1; c < keys.size(); s = c, c = 2 * s + 1) {
      if (c + 1 < keys.size() && keys[c + 1] <= keys[c]) ++c;
      if (!(keys[c] < keys[s])) return;
      swap(s, c);
    }
  }
  void up(std::size_t s) {
    for (; s > 0 && keys[(s - 1) / 2] > keys[s]; s = (s - 1) / 2) swap(s, (s - 1) / 2);
  }
  std::size_t slotOf(std::uint32_t edge) const {
    return std::size_t(std::find(edges.begin(), edges.end(), edge) - edges.begin());
  }
  void remove(std::uint32_t edge) {
    const std::size_t s = slotOf(edge);
    if (s == edges.size()) return;
    const float removed = keys[s];
    keys[s] = keys.back();
    edges[s] = edges.back();
    keys.pop_back();
    edges.pop_back();
    if (s == keys.size()) return;
    if (keys[s] > removed)
      down(s);
    else
      up(s);
  }
  void rekey(std::uint32_t edge, float key) {
    const std::size_t s = slotOf(edge);
    const float old = keys[s];
    keys[s] = key;
    if (key > old)
      down(s);
    else if (key < old)
      up(s);
  }
};

} // namespace

TEST(EdgeHeapTieRules, ManyTiesFollowTheModelThroughRekeysAndRemovals) {
  // Few distinct keys, so that most comparisons are ties.
  std::uint32_t seed = 7;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  std::vector<float> keys(3000);
  for (float& key : keys) key = float(next() % 5);
  EdgeHeap heap;
  heap.build(keys);
  ModelHeap model = ModelHeap::built(keys);
  while (!heap.empty()) {
    ASSERT_EQ(heap.top(), model.edges.front());
    const std::uint32_t edge = std::uint32_t(next() % keys.size());
    // Where the heap finds an edge after the sifts have moved it about.
    if (heap.contains(edge)) {
      ASSERT_EQ(heap.key(edge), model.keys[model.slotOf(edge)]) << "edge " << edge;
    }
    if (next() % 3 == 0 && heap.contains(edge)) {
      const float key = float(next() % 6);
      heap.rekey(edge, key);
      model.rekey(edge, key);
    } else {
      const std::uint32_t gone = next() % 2 == 0 ? heap.top() : edge;
      heap.remove(gone);
      model.remove(gone);
    }
    ASSERT_EQ(heap.size(), model.edges.size());
  }
}

TEST(EdgeHeapTieRules, OneHeapRebuiltRunAfterRunFollowsTheModel) {
  // One heap serves every run, emptied and rebuilt over the tables it keeps,
  // as the collapse reuses it; each run re-keys (to infinity too, as a
  // rejected collapse does) and removes until the heap is empty. Every few
  // steps each edge is looked up: in the heap at the model's slot, or out.
  struct Case {
    const char* name;
    std::uint32_t edges;
    std::uint32_t distinctKeys;  // 0: keys that nearly never tie
  };
  const Case cases[] = {
      {"a large run with few keys", 4000, 4},
      {"one edge", 1, 1},
      {"a lone left child at the end", 6, 2},
      {"all keys equal", 1000, 1},
      {"keys that nearly never tie", 2500, 0},
      {"a small run after large ones", 50, 3},
  };
  std::uint32_t seed = 11;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  EdgeHeap heap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto randomKey = [&] {
      return c.distinctKeys == 0 ? float(next() % 1000003) / 7.0f : float(next() % c.distinctKeys);
    };
    std::vector<float> keys(c.edges);
    for (float& key : keys) key = randomKey();
    heap.clear();
    heap.build(keys);
    ModelHeap model = ModelHeap::built(keys);
    for (std::size_t step = 0; !heap.empty(); ++step) {
      ASSERT_EQ(heap.top(), model.edges.front()) << "step " << step;
      ASSERT_EQ(heap.size(), model.edges.size());
      if (step % 61 == 0 || heap.size() < 3) {
        std::vector<std::int64_t> slotOf(c.edges, -1);
        for (std::size_t s = 0; s < model.edges.size(); ++s) slotOf[model.edges[s]] = std::int64_t(s);
        for (std::uint32_t e = 0; e < c.edges; ++e) {
          ASSERT_EQ(heap.contains(e), slotOf[e] >= 0) << "edge " << e << ", step " << step;
          if (slotOf[e] >= 0) {
            ASSERT_EQ(heap.key(e), model.keys[std::size_t(slotOf[e])]) << "edge " << e;
          }
        }
      }
      const std::uint32_t edge = std::uint32_t(next() % c.edges);
      switch (next() % 6) {
      case 0:
      case 1:
        if (heap.contains(edge)) {
          const float key = next() % 8 == 0 ? std::numeric_limits<float>::infinity() : randomKey();
          heap.rekey(edge, key);
          model.rekey(edge, key);
        }
        break;
      case 2:
        heap.rekey(heap.top(), std::numeric_limits<float>::infinity());
        model.rekey(model.edges.front(), std::numeric_limits<float>::infinity());
        break;
      case 3:
        heap.remove(edge);  // perhaps taken out already
        model.remove(edge);
        break;
      default:
        model.remove(heap.top());
        heap.remove(heap.top());
      }
    }
  }
}
