#include "MeshProcessingTestMeshes.h"
#include "processing/qzMetricQuadrics.h"
#include "processing/qzPackedVector.h"
#include "processing/qzPlacementSolve.h"

#include <qzMeshLib/qzMeshProperties.h>
#include <qzMeshLib/qzQuadricErrorMetric.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

using namespace meshtest;
using Metric = qzMeshProcessing::qzQuadricErrorMetric;

namespace {

/// A mesh with the bookkeeping an edge collapse keeps before its first
/// collapse: the edge table, identity representatives, and per vertex the
/// map from a neighbour to the joining edge.
struct Bookkeeping {
  qz::qzPointer<qz::qzTriMesh> mesh;
  tTriangles triangles;
  std::vector<Metric::tEdge> edges;
  std::vector<std::uint32_t> vertexRepresentatives, edgeRepresentatives;
  std::vector<Metric::tVertexMap> vertexMaps;
  std::vector<float> costs;

  Bookkeeping(const std::vector<tVector3f>& positions, const tTriangles& triangles)
      : mesh(makeMesh(positions, triangles)), triangles(triangles) {
    qzMeshProperties properties(mesh.get());
    edges = properties.edges().records;
    vertexMaps.resize(positions.size());
    for (std::uint32_t t = 0; t < triangles.size(); ++t)
      for (int s = 0; s < 3; ++s)
        vertexMaps[triangles[t][std::size_t(s + 1) % 3]][triangles[t][std::size_t(s)]] =
            properties.edges().getTriangleEdges(t)[s];
    for (std::uint32_t v = 0; v < positions.size(); ++v) vertexRepresentatives.push_back(v);
    for (std::uint32_t e = 0; e < edges.size(); ++e) edgeRepresentatives.push_back(e);
    costs.resize(edges.size());
  }
  void init(Metric& metric) {
    metric.init(*mesh, edges, vertexRepresentatives, edgeRepresentatives, vertexMaps, costs);
  }
  /// Per triangle, its corners (each its own representative) and the last
  /// of their moves.
  std::vector<Metric::tFaceCorners> faces(const std::vector<std::uint32_t>& movedIn) const {
    std::vector<Metric::tFaceCorners> records;
    for (const auto& t : triangles)
      records.push_back({{t[0], t[1], t[2]}, std::max({movedIn[t[0]], movedIn[t[1]], movedIn[t[2]]})});
    return records;
  }
  std::uint32_t edge(std::uint32_t a, std::uint32_t b) const {
    for (std::uint32_t e = 0; e < edges.size(); ++e)
      if (edges[e].vertex0 == std::min(a, b) && edges[e].vertex1 == std::max(a, b)) return e;
    return 0xFFFFFFFFu;
  }
  float cost(const Metric& metric, std::uint32_t e, tVector3f& position) const {
    return metric.estimateEdgeCost(e, *mesh, edges, vertexRepresentatives, edgeRepresentatives, vertexMaps,
                                   position);
  }
};

bool isZero(const Wm4::Matrix4<float>& q) { return q == Wm4::Matrix4<float>::ZERO; }

// (-1, 0), (1, 0), (0, h) span [-1, 1] along x, so the normalised triangle
// keeps its shape: thinness = 2h / 4.
TEST(QuadricErrorMetricTest, ThinTrianglesPlaceButDoNotCost) {
  struct Case {
    float height;
    bool thin;
  } cases[] = {{0.2f, false}, {std::nextafter(0.2f, 0.0f), true}, {1.0f, false}, {0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Bookkeeping book({{-1, 0, 0}, {1, 0, 0}, {0, c.height, 0}}, {{0, 1, 2}});
    Metric metric;
    book.init(metric);
    EXPECT_FLOAT_EQ(metric.halfExtent, 1.0f);
    for (int v = 0; v < 3; ++v) {
      EXPECT_EQ(isZero(metric.errorQuadrics[std::size_t(v)]), c.thin);
      EXPECT_FALSE(isZero(metric.placementQuadrics[std::size_t(v)]));
    }
    // A line quadric along x weighs 1000 on y and z; a plane quadric of
    // z = 0 weighs 1 on z alone.
    const auto& placement = metric.placementQuadrics[0];
    EXPECT_FLOAT_EQ(placement(2, 2), c.thin ? 1000.0f : 1.0f);
    EXPECT_FLOAT_EQ(placement(1, 1), c.thin ? 1000.0f : 0.0f);
    // The quadrics alone, over those of another mesh, are init's.
    Metric built;
    qz::meshlib::buildQuadrics(built, *makeMesh({{0, 0, 0}, {5, 0, 0}, {0, 5, 1}, {9, 9, 9}}, {{0, 1, 2}}));
    qz::meshlib::buildQuadrics(built, *book.mesh);
    EXPECT_EQ(built.center, metric.center);
    EXPECT_EQ(built.halfExtent, metric.halfExtent);
    EXPECT_EQ(built.errorQuadrics, metric.errorQuadrics);
    EXPECT_EQ(built.placementQuadrics, metric.placementQuadrics);
  }
}

/// A flat disc: hub 0 and a ring of n; the spoke 0-1 leaves n - 2 faces.
Bookkeeping disc(std::uint32_t n) {
  std::vector<tVector3f> positions = {{0, 0, 0}};
  tTriangles triangles;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float angle = 6.2831853f * float(i) / float(n);
    positions.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
    triangles.push_back({0, 1 + i, 1 + (i + 1) % n});
  }
  return Bookkeeping(positions, triangles);
}

TEST(QuadricErrorMetricTest, AtMostTenFacesAroundTheMergedVertex) {
  for (const std::uint32_t n : {12u, 13u}) {
    SCOPED_TRACE(n);
    Bookkeeping book = disc(n);
    Metric metric;
    book.init(metric);
    tVector3f position;
    const float cost = book.cost(metric, book.edge(0, 1), position);
    if (n == 12) {
      EXPECT_NEAR(cost, 0.0f, 1e-6f);
    } else {
      EXPECT_EQ(cost, std::numeric_limits<float>::infinity());
    }
    // Flat: the placement is the midpoint, written for a vetoed edge too.
    EXPECT_NEAR(position[0], 0.5f, 1e-5f);
    EXPECT_NEAR(position[1], 0.0f, 1e-5f);
    // init prices without a position: the same cost.
    EXPECT_EQ(book.costs[book.edge(0, 1)], cost);
    // So do the ends' face rings: the hub's twelve faces fill its ring,
    // a thirteenth overflows it.
    Metric::tFaceRing hub, rim;
    Metric::collectFaces(0, book.edges, book.edgeRepresentatives, book.vertexMaps, hub);
    Metric::collectFaces(1, book.edges, book.edgeRepresentatives, book.vertexMaps, rim);
    EXPECT_EQ(hub.more, n > Metric::tFaceRing::kMost);
    EXPECT_EQ(metric.estimateEdgeCost(book.edge(0, 1), *book.mesh, book.edges, book.vertexRepresentatives, hub, rim),
              cost);
    // Only the slots a ring fills are read: stray numbers in the rim's
    // spare slots, which would make eleven faces or more, change nothing.
    Metric::tFaceRing stray = rim;
    for (std::uint32_t k = rim.count; k < Metric::tFaceRing::kMost; ++k) stray.faces[k] = 0x00FFFFFFu + k;
    EXPECT_EQ(
        metric.estimateEdgeCost(book.edge(0, 1), *book.mesh, book.edges, book.vertexRepresentatives, hub, stray),
        cost);
    // What the estimate keeps says which veto it was: the count alone.
    Metric::tPlacement placement;
    metric.estimateEdgeCost(book.edge(0, 1), *book.mesh, book.edges, book.vertexRepresentatives,
                            book.faces(std::vector<std::uint32_t>(n + 1, 0)), hub, rim, placement);
    EXPECT_EQ(placement.crowded, n == 13);
    EXPECT_EQ(placement.unvetoed, n == 12);
    EXPECT_EQ(placement.vetoingFace, 0xFFFFFFFFu);
  }
}

// Face (a, b, r0) lies in z = 0 with normal +z. Without placement quadrics
// r0 moves to the midpoint of r0 = (0.5, 1, 0) and r1 = (0.5, y, 2): after
// it the face's normal is (0, -1, (1 + y) / 2), perpendicular for y = -1.
TEST(QuadricErrorMetricTest, OrientationVeto) {
  struct Case {
    float y;
    bool vetoed;
  } cases[] = {{-1.0f, false}, {-0.5f, false}, {-3.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    // Vertices a, b, r0, r1 = 0, 1, 2, 3.
    Bookkeeping book({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, c.y, 2}}, {{0, 1, 2}, {2, 3, 0}, {3, 2, 1}});
    Metric metric;
    book.init(metric);
    for (auto& q : metric.placementQuadrics) q = Wm4::Matrix4<float>::ZERO;
    tVector3f position;
    const float cost = book.cost(metric, book.edge(2, 3), position);
    EXPECT_NEAR(position[1], (1.0f + c.y) / 2.0f, 1e-6f);
    EXPECT_EQ(std::isinf(cost), c.vetoed);
  }
}

// An edge priced again after a corner of its faces moved, but not its ends:
// only the moved vertex's faces are tested again, and the cost is what a
// whole estimate gives now, a face turned over by the move included. The
// fan is a low cone: apex 0 over a rim of 8, the spoke 0-1 keeps 6 faces.
// Rim vertex 3 moves outwards, or to where the line from rim vertex 2
// through it passes between the apex and the collapse's position, which
// turns face (0, 2, 3) over. The faces' records keep their corners and
// last moves, or keep neither, and then the corners are read through the
// representatives: the same cost. A vetoed spoke stays vetoed while another
// rim vertex moves, and is priced afresh once vertex 3 moves back.
TEST(QuadricErrorMetricTest, PricingAgainTestsTheFacesThatMoved) {
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across);
    std::vector<tVector3f> positions = {{0, 0, 0.05f}};
    tTriangles triangles;
    for (std::uint32_t i = 0; i < 8; ++i) {
      const float angle = 6.2831853f * float(i) / 8.0f;
      positions.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
      triangles.push_back({0, 1 + i, 1 + (i + 1) % 8});
    }
    Bookkeeping book(positions, triangles);
    Metric metric;
    book.init(metric);
    const auto ring = [&](std::uint32_t v) {
      Metric::tFaceRing faces;
      Metric::collectFaces(v, book.edges, book.edgeRepresentatives, book.vertexMaps, faces);
      return faces;
    };
    const std::uint32_t spoke = book.edge(0, 1);
    // Vertex 3 moves in iteration 5, the spoke was last priced in 2.
    std::vector<std::uint32_t> movedIn(positions.size(), 0);
    Metric::tPlacement placement;
    const float first = metric.estimateEdgeCost(spoke, *book.mesh, book.edges, book.vertexRepresentatives,
                                                book.faces(movedIn), ring(0), ring(1), placement);
    ASSERT_TRUE(placement.unvetoed);
    EXPECT_EQ(first, book.costs[spoke]);
    EXPECT_GT(first, 0.0f);
    const tVector3f to = placement.position;
    ASSERT_GT(to[0], 0.05f);
    EXPECT_EQ(metric.placeEdge(spoke, *book.mesh, book.edges, book.vertexRepresentatives), to);

    const tVector3f between(to[0] * 0.5f, to[1] * 0.5f, 0.0f);
    book.mesh->getVertexBuffer()->Position3(3) =
        across ? between * 2.0f - positions[2] : tVector3f(0.0f, 1.1f, 0.0f);
    movedIn[3] = 5;
    const auto kept = [&] { return book.faces(movedIn); };
    const std::vector<Metric::tFaceCorners> notKept(triangles.size(), {{0, 0, 0}, Metric::tFaceCorners::kNotKept});
    const Metric::tPlacement unmoved = placement;
    const auto reprice = [&](const std::vector<Metric::tFaceCorners>& faces, std::uint32_t since) {
      return metric.reestimateEdgeCost(spoke, *book.mesh, book.edges, book.vertexRepresentatives, faces, ring(0),
                                       ring(1), movedIn, since, placement);
    };
    const auto whole = [&] {
      return metric.estimateEdgeCost(spoke, *book.mesh, book.edges, book.vertexRepresentatives, ring(0), ring(1));
    };
    const float again = reprice(kept(), 2);
    EXPECT_EQ(again, whole());
    EXPECT_EQ(std::isinf(again), across);
    EXPECT_EQ(placement.unvetoed, !across);
    EXPECT_EQ(placement.vetoingFace, across ? 1u : 0xFFFFFFFFu);
    const Metric::tPlacement found = placement;
    placement = unmoved;
    EXPECT_EQ(reprice(notKept, 2), again);
    EXPECT_EQ(placement.unvetoed, found.unvetoed);
    if (!across) continue;

    // Rim vertex 6 moves in iteration 7, far from the vetoing face.
    book.mesh->getVertexBuffer()->Position3(6) = positions[6] * 1.2f;
    movedIn[6] = 7;
    EXPECT_EQ(reprice(kept(), 5), std::numeric_limits<float>::infinity());
    EXPECT_EQ(placement.vetoingFace, 1u);
    // Vertex 3 back in iteration 9: the veto is gone.
    book.mesh->getVertexBuffer()->Position3(3) = positions[3];
    movedIn[3] = 9;
    const float back = reprice(kept(), 7);
    EXPECT_EQ(back, whole());
    EXPECT_EQ(back, first);
    EXPECT_TRUE(placement.unvetoed);
  }
}

// With no placement quadric the system is diag(w, w, w, 1): for the default
// weight 0.01 its determinant, 1e-6, falls under the inverse's tolerance.
// Either way the vertex goes to the midpoint and the cost is taken there.
TEST(QuadricErrorMetricTest, NoPlacementQuadricGivesTheMidpoint) {
  for (const float weight : {0.01f, 1.0f}) {
    SCOPED_TRACE(weight);
    Bookkeeping book = disc(6);
    Metric metric(weight);
    book.init(metric);
    metric.placementQuadrics.assign(metric.placementQuadrics.size(), Wm4::Matrix4<float>::ZERO);
    // The error of the plane x = 0.25 (normalised frame: the disc spans
    // [-1, 1] along x and is centred at 0).
    Wm4::Matrix4<float> plane(true);
    plane(0, 0) = 1.0f;
    plane(0, 3) = plane(3, 0) = -0.25f;
    plane(3, 3) = 0.0625f;
    metric.errorQuadrics.assign(metric.errorQuadrics.size(), Wm4::Matrix4<float>::ZERO);
    metric.errorQuadrics[0] = plane;
    tVector3f position;
    const float cost = book.cost(metric, book.edge(0, 1), position);
    EXPECT_NEAR(position[0], 0.5f, 1e-6f);
    EXPECT_NEAR(position[1], 0.0f, 1e-6f);
    EXPECT_NEAR(cost, 0.0625f, 1e-6f);
  }
}

// The placement solve stands in for Inverse() * v on systems whose last row
// is (0, 0, 0, 1): the same answer to the bit, or false where Inverse() is
// zero, or collapses would change with it. Hardest are exact zeros of either
// sign (flat, axis-aligned regions), whose products it leaves out, and huge
// entries (an enormous regularisation weight), where the general inverse
// meets 0 x infinity.
TEST(QuadricErrorMetricTest, PlacementSolveIsTheGeneralInverseToTheBit) {
  using tMatrix4f = Wm4::Matrix4<float>;
  using tVector4f = Wm4::Vector4<float>;
  const auto compare = [](const tMatrix4f& system, const tVector4f& v) {
    const tMatrix4f inverse = system.Inverse();
    const bool expected = !(inverse == tMatrix4f::ZERO);
    tVector4f want(7, 7, 7, 7), got(7, 7, 7, 7);
    if (expected) want = inverse * v;
    const float* rows = system;
    __m128 solved4 = _mm_loadu_ps(static_cast<const float*>(got));
    const bool solved = qz::meshlib::solvePlacement(_mm_loadu_ps(rows), _mm_loadu_ps(rows + 4), _mm_loadu_ps(rows + 8),
                                                    _mm_loadu_ps(static_cast<const float*>(v)), solved4);
    _mm_storeu_ps(static_cast<float*>(got), solved4);
    return solved == expected && std::memcmp(&want, &got, sizeof want) == 0;
  };
  const auto withLastRow = [](std::initializer_list<float> rows) {
    tMatrix4f system(true);
    std::copy(rows.begin(), rows.end(), static_cast<float*>(system));
    system(3, 3) = 1.0f;
    return system;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    tMatrix4f system;
    tVector4f v;
  } cases[] = {
      {"regular", withLastRow({2, 0.5f, 0.25f, 0.1f, 0.5f, 3, 0.3f, -0.2f, 0.25f, 0.3f, 4, 0.05f}), {0.1f, -0.2f, 0.3f, 1}},
      {"signed zeros", withLastRow({0x1.47ae14p-7f, 0, -0x1.010624p+0f, -0x1.77cedap+6f, 0, 0x1.a9fbe8p-6f, 0, -0.0f,
                                    -0x1.010624p+0f, 0, 0x1.47ae14p-7f, 0}),
       {-0.0f, -0.0f, -1, 1}},
      {"huge weight", withLastRow({1e19f, 0.5f, 0, 0.5f, 0.5f, 1e19f, 0, 1, 0, 0, 1e19f, 0}), {1e19f, -2.5e18f, -2.5e18f, 1}},
      {"huge entries", withLastRow({0x1.c363ccp+127f, 0, 0x1.841894p-8f, 0x1.c363ccp+127f, 0, 0x1.47ae14p-7f,
                                    0x1.87ae14p-1f, 0x1.c363ccp+127f, 0x1.841894p-8f, 0x1.87ae14p-1f, 0x1.47ae14p-7f, -0.0f}),
       {0, 0, -0x1.1d1eb8p+3f, 1}},
      {"no quadric", withLastRow({0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0}), {0.005f, 0, 0, 1}},
      {"not a number", withLastRow({1, 0, 0, nan, 0, 1, 0, 0, 0, 0, 1, 0}), {0, 0, 0, 1}},
      {"subnormal", withLastRow({1, 1e-45f, 0, 1e-40f, 1e-45f, 1, 0, 0, 0, 0, 1, -1e-42f}), {1e-44f, 0, -0.0f, 1}},
  };
  for (const Case& c : cases) EXPECT_TRUE(compare(c.system, c.v)) << c.name;

  // Many draws of those kinds of entries, symmetric or not.
  std::mt19937 draw(20270101);
  const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-45f, 1e-38f, 1e-20f, 1e20f, 3e38f, 0.01f, 0.5f};
  const auto entry = [&] {
    const unsigned kind = draw() % 4;
    if (kind == 0) return special[draw() % std::size(special)];
    if (kind == 1) return draw() % 2 ? 0.0f : -0.0f;
    return std::ldexp(float(int(draw() % 2001) - 1000) / 1000.0f, int(draw() % 40) - 20);
  };
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    tMatrix4f system(true);
    for (int k = 0; k < 12; ++k) system[k / 4][k % 4] = entry();
    if (i % 2)
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < r; ++k) system(r, k) = system(k, r);
    system(3, 3) = 1.0f;
    const tVector4f v(entry(), entry(), entry(), 1.0f);
    if (!compare(system, v)) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

// The orientation tests of both edge collapses take their normals and the
// normals' product in packed lanes; a collapse stays the same only while
// each lane rounds as Wm4's Cross and Dot do. A sum in another order shows
// on terms that cancel (1 + 1e8 - 1e8); a lane that reads past the three
// floats shows on the last vector of a heap block under the address
// sanitiser.
TEST(QuadricErrorMetricTest, PackedCrossAndDotAreWm4sToTheBit) {
  using qz::meshlib::packed;
  const auto same = [](const tVector3f& a, const tVector3f& b) {
    alignas(16) float cross[4];
    _mm_store_ps(cross, qz::meshlib::packedCross(packed(a), packed(b)));
    const tVector3f want = a.Cross(b);
    const float dot = qz::meshlib::packedDot(packed(a), packed(b)), wantDot = a.Dot(b);
    return std::memcmp(cross, static_cast<const float*>(want), 3 * sizeof(float)) == 0 && cross[3] == 0.0f &&
           std::memcmp(&dot, &wantDot, sizeof dot) == 0;
  };
  EXPECT_TRUE(same({1, 1e8f, -1e8f}, {1, 1, 1}));
  const auto block = std::make_unique<tVector3f[]>(2);
  block[0] = {2.0f, 5e37f, -1e-3f};
  block[1] = {3e-39f, -0.0f, 7.0f};
  EXPECT_TRUE(same(block[1], block[0]));

  std::mt19937 draw(20270102);
  const auto coordinate = [&] {
    return std::ldexp(float(int(draw() % 20001) - 10000) / 10000.0f, int(draw() % 60) - 30);
  };
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i)
    if (!same({coordinate(), coordinate(), coordinate()}, {coordinate(), coordinate(), coordinate()})) ++mismatches;
  EXPECT_EQ(mismatches, 0);
}

TEST(QuadricErrorMetricTest, CollapseSumsBothEnds) {
  Bookkeeping book = disc(6);
  Metric metric;
  book.init(metric);
  const auto expected = metric.errorQuadrics[0] + metric.errorQuadrics[1];
  const auto placement = metric.placementQuadrics[0] + metric.placementQuadrics[1];
  metric.collapseEdge({0, 1, 0, 5});
  for (const std::size_t v : {0u, 1u}) {
    EXPECT_EQ(metric.errorQuadrics[v], expected);
    EXPECT_EQ(metric.placementQuadrics[v], placement);
  }
  // Copies carry everything.
  Metric copy = metric;
  EXPECT_EQ(copy.errorQuadrics, metric.errorQuadrics);
  EXPECT_EQ(copy.regularization, metric.regularization);
}

} // namespace
