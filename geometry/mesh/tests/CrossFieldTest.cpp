#include "MeshProcessingTestMeshes.h"
#include "QuadRecordsTestAccess.h"
#include "quad/qzCrossFieldData.h"

#include <qzMeshLib/qzMeshProperties.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace meshtest;

namespace {

using Field = qzCrossFieldTestAccess;
using tEdge = qzMeshProperties::tEdgeProperty::tEdge;
constexpr std::uint32_t kNoTriangle = qzMeshProperties::tEdgeProperty::kNoTriangle;
constexpr float kPi = 3.1415927f;

/// An open tube about z: `segments` vertices a ring, rings + 1 rings from
/// z = 0 to z = height, facing out.
tSoup tube(std::uint32_t segments, std::uint32_t rings, float radius, float height) {
  tSoup soup;
  for (std::uint32_t j = 0; j <= rings; ++j)
    for (std::uint32_t i = 0; i < segments; ++i) {
      const float phi = 2.0f * kPi * float(i) / float(segments);
      soup.positions.emplace_back(radius * std::cos(phi), radius * std::sin(phi),
                                  height * float(j) / float(rings));
    }
  for (std::uint32_t j = 0; j < rings; ++j)
    for (std::uint32_t i = 0; i < segments; ++i) {
      const std::uint32_t a = j * segments + i, b = j * segments + (i + 1) % segments;
      soup.triangles.push_back({a, b, b + segments});
      soup.triangles.push_back({a, b + segments, a + segments});
    }
  return soup;
}

/// A closed torus about z, tube radius r around a circle of radius R.
tSoup torus(std::uint32_t around, std::uint32_t tubeSegments, float R, float r) {
  tSoup soup;
  for (std::uint32_t j = 0; j < around; ++j)
    for (std::uint32_t i = 0; i < tubeSegments; ++i) {
      const float u = 2.0f * kPi * float(j) / float(around),
                  v = 2.0f * kPi * float(i) / float(tubeSegments);
      const float rho = R + r * std::cos(v);
      soup.positions.emplace_back(rho * std::cos(u), rho * std::sin(u), r * std::sin(v));
    }
  const auto at = [&](std::uint32_t j, std::uint32_t i) {
    return (j % around) * tubeSegments + i % tubeSegments;
  };
  for (std::uint32_t j = 0; j < around; ++j)
    for (std::uint32_t i = 0; i < tubeSegments; ++i) {
      soup.triangles.push_back({at(j, i), at(j + 1, i), at(j + 1, i + 1)});
      soup.triangles.push_back({at(j, i), at(j + 1, i + 1), at(j, i + 1)});
    }
  return soup;
}

/// The flat unit cube cut into n x n squares a face, without its top face:
/// a disk whose four bottom corners turn the field.
tSoup openBox(int n) {
  tSoup soup = cubeSphere(n, false);
  std::erase_if(soup.triangles, [&](const std::array<std::uint32_t, 3>& t) {
    return soup.positions[t[0]].Z() == 1.0f && soup.positions[t[1]].Z() == 1.0f &&
           soup.positions[t[2]].Z() == 1.0f;
  });
  return soup;
}

qz::qzPointer<qz::qzTriMesh> meshOf(const tSoup& soup) {
  return makeMesh(soup.positions, soup.triangles);
}

/// Computes the field, its solver and refinement lines captured.
std::string computed(qzCrossField& field) {
  testing::internal::CaptureStdout();
  field.compute();
  return testing::internal::GetCapturedStdout();
}

/// What the tests read of a mesh: its edge table and unit triangle normals.
struct tMeshView {
  explicit tMeshView(const qz::qzPointer<qz::qzTriMesh>& mesh)
      : mesh(mesh), properties(mesh.get()) {
    edges = properties.edges().records;
    triangleEdges = properties.edges().triangleEdges;
    normals = properties.triangleNormals().values;
  }
  qz::qzPointer<qz::qzTriMesh> mesh;
  qzMeshProperties properties;
  std::vector<tEdge> edges;
  std::vector<std::array<std::uint32_t, 3>> triangleEdges;
  std::vector<Wm4::Vector3<float>> normals;

  Wm4::Vector3<float> position(std::uint32_t v) const {
    return mesh->getVertexBuffer()->Position3(int(v));
  }
  bool interior(const tEdge& e) const {
    return e.triangle1 != kNoTriangle && e.triangle1 != e.triangle0;
  }

  /// The rotation carrying triangle a's reference direction to b's about
  /// their shared edge, measured independently of the field's own tables.
  float transport(const qzCrossField& field, const tEdge& e) const {
    Wm4::Vector3<float> along = position(e.vertex0) - position(e.vertex1);
    along.Normalize();
    const auto angle = [&](std::uint32_t t) {
      const Wm4::Vector3<float>& b = field.getTriangleBasis(t);
      return std::atan2(normals[t].Cross(along).Dot(b), b.Dot(along));
    };
    return angle(e.triangle0) - angle(e.triangle1);
  }

  /// Whether the cross of triangle1 is nearest, unrotated, to the cross of
  /// triangle0 carried across the edge.
  bool matches(const qzCrossField& field, const tEdge& e) const {
    const float d = std::remainder(field.getTriangleAngle(e.triangle1) -
                                       field.getTriangleAngle(e.triangle0) - transport(field, e),
                                   2.0f * kPi);
    return std::fabs(d) < kPi / 4.0f;
  }

  std::set<std::uint32_t> boundaryVertices() const {
    std::set<std::uint32_t> out;
    for (const tEdge& e : edges)
      if (e.triangle1 == kNoTriangle) out.insert({e.vertex0, e.vertex1});
    return out;
  }

  /// The cut graph as a graph: its vertices, its edges, its connected
  /// parts, its vertices of one cut edge.
  struct tGraph {
    std::set<std::uint32_t> vertices, leaves;
    std::size_t edges = 0, parts = 0;
    std::size_t cycleRank() const { return edges + parts - vertices.size(); }
  };
  tGraph cutGraph(const std::vector<bool>& cut) const {
    tGraph g;
    std::vector<std::uint32_t> parent(mesh->getVertexBuffer()->GetVertexQuantity()),
        degree(parent.size(), 0);
    std::iota(parent.begin(), parent.end(), 0u);
    const auto root = [&](std::uint32_t v) {
      while (parent[v] != v) v = parent[v] = parent[parent[v]];
      return v;
    };
    for (std::size_t k = 0; k < edges.size(); ++k) {
      if (!cut[k]) continue;
      ++g.edges;
      g.vertices.insert({edges[k].vertex0, edges[k].vertex1});
      ++degree[edges[k].vertex0], ++degree[edges[k].vertex1];
      parent[root(edges[k].vertex0)] = root(edges[k].vertex1);
    }
    for (const std::uint32_t v : g.vertices) {
      if (root(v) == v) ++g.parts;
      if (degree[v] == 1) g.leaves.insert(v);
    }
    return g;
  }
};

void expectFiniteAngles(const qzCrossField& field, std::uint32_t triangles) {
  for (std::uint32_t t = 0; t < triangles; ++t)
    ASSERT_TRUE(std::isfinite(field.getTriangleAngle(t))) << "triangle " << t;
}

/// Every boundary edge is cut, and across every other edge off the cut the
/// crosses match unrotated; returns how many edges were compared.
std::size_t expectCombedOffTheCut(const qzCrossField& field, const tMeshView& view) {
  EXPECT_EQ(field.getCutGraph().size(), view.edges.size());
  std::size_t crossed = 0;
  for (std::size_t k = 0; k < view.edges.size() && k < field.getCutGraph().size(); ++k) {
    if (view.edges[k].triangle1 == kNoTriangle) {
      EXPECT_TRUE(field.getCutGraph()[k]) << "boundary edge " << k;
    } else if (view.interior(view.edges[k]) && !field.getCutGraph()[k]) {
      ++crossed;
      EXPECT_TRUE(view.matches(field, view.edges[k])) << "edge " << k;
    }
  }
  return crossed;
}

/// A field computed on the mesh of the soup, every angle checked finite.
qzCrossField computedWithFiniteAngles(const qz::qzPointer<qz::qzTriMesh>& mesh, const tSoup& soup) {
  qzCrossField field(mesh.get());
  computed(field);
  expectFiniteAngles(field, std::uint32_t(soup.triangles.size()));
  return field;
}

// Featureless meshes leave every angle free but the seed of each part; the
// field then lies along the reference directions, no interior vertex turns
// it, and every edge off the cut matches unrotated.
TEST(CrossFieldTest, FeaturelessMeshesAreSmoothAndCombed) {
  const struct {
    const char* name;
    tSoup soup;
  } cases[] = {{"flat 20 x 20 grid", flatGrid(20)},
               {"short tube below the thresholds", tube(24, 4, 1.0f, 1.0f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = meshOf(c.soup);
    const qzCrossField field = computedWithFiniteAngles(mesh, c.soup);
    const tMeshView view(mesh);
    const std::set<std::uint32_t> boundary = view.boundaryVertices();
    for (const std::uint32_t v : field.getSingularVertices())
      EXPECT_TRUE(boundary.count(v)) << "vertex " << v;
    EXPECT_GT(expectCombedOffTheCut(field, view), c.soup.triangles.size() / 2);
    EXPECT_NE(field.getMesh()->GetReferences(), 0);
  }
}

// The grid is a disk without singular vertex: its cut graph is its boundary
// loop and nothing else.
TEST(CrossFieldTest, DiskWithoutSingularitiesCutsItsBoundaryOnly) {
  const auto mesh = meshOf(flatGrid(6));
  qzCrossField field(mesh.get());
  computed(field);
  const tMeshView view(mesh);
  for (std::size_t k = 0; k < view.edges.size(); ++k)
    EXPECT_EQ(field.getCutGraph()[k], view.edges[k].triangle1 == kNoTriangle) << "edge " << k;
}

// A tube whose curvature stays under the threshold is featureless: the
// seed triangle's reference direction runs round the tube, and the smooth
// solve and the combing carry that direction, up to quarter turns, to every
// triangle.
TEST(CrossFieldTest, FeaturelessTubeFieldRunsRoundIt) {
  const tSoup soup = tube(64, 12, 1.0f, 6.0f);
  const auto mesh = meshOf(soup);
  qzCrossField field(mesh.get());
  computed(field);
  const tMeshView view(mesh);
  for (std::uint32_t t = 0; t < soup.triangles.size(); ++t) {
    Wm4::Vector3<float> centre(0, 0, 0);
    for (const std::uint32_t v : soup.triangles[t]) centre += view.position(v);
    Wm4::Vector3<float> round(-centre.Y(), centre.X(), 0.0f);
    round.Normalize();
    const Wm4::Vector3<float>& b = field.getTriangleBasis(t);
    const float beta = std::atan2(round.Dot(view.normals[t].Cross(b)), round.Dot(b));
    EXPECT_LT(std::fabs(std::remainder(field.getTriangleAngle(t) - beta, kPi / 2.0f)), 0.05f)
        << "triangle " << t;
  }
}

// Closed and open surfaces with singular vertices: the cut graph keeps the
// loops of their topology and joins every singular vertex to it.
TEST(CrossFieldTest, CutGraphFollowsTopologyAndSingularities) {
  const struct {
    const char* name;
    tSoup soup;
    std::size_t cycleRank;
    bool singular;
  } cases[] = {{"sphere", cubeSphere(4), 0, true},
               {"torus", torus(24, 12, 2.0f, 0.7f), 2, false},
               {"open box (a disk)", openBox(3), 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = meshOf(c.soup);
    const qzCrossField field = computedWithFiniteAngles(mesh, c.soup);
    const std::vector<std::uint32_t>& singular = field.getSingularVertices();
    EXPECT_TRUE(std::is_sorted(singular.begin(), singular.end()));
    if (c.singular) {
      EXPECT_FALSE(singular.empty());
    }
    const tMeshView view(mesh);
    const auto graph = view.cutGraph(field.getCutGraph());
    EXPECT_EQ(graph.parts, 1u);
    EXPECT_EQ(graph.cycleRank(), c.cycleRank);
    for (const std::uint32_t v : singular)
      EXPECT_TRUE(graph.vertices.count(v)) << "singular vertex " << v;
    // Off the cut no vertex turns the field, so the combing leaves every
    // edge there matched unrotated.
    expectCombedOffTheCut(field, view);
    if (c.cycleRank == 0) {
      // A tree of paths between singular vertices: every end is one.
      for (const std::uint32_t v : graph.leaves)
        EXPECT_TRUE(std::count(singular.begin(), singular.end(), v));
    }
  }
}

// Around the centre of a flat fan of twelve triangles the crosses turn a
// little against the transport across every spoke but the last, each turn
// rounding to none: the centre is singular when the turns add up to a
// quarter or a half turn, not when they make a whole one. Angles the solve
// left free turn nothing and stop nothing.
TEST(CrossFieldTest, SingularVerticesCountQuarterTurns) {
  constexpr std::uint32_t kFan = 12;
  std::vector<Wm4::Vector3<float>> positions{{0, 0, 0}};
  tTriangles triangles;
  for (std::uint32_t k = 0; k < kFan; ++k) {
    const float phi = 2.0f * kPi / float(kFan) * float(k) + 0.3f;
    positions.emplace_back(std::cos(phi), std::sin(phi), 0.0f);
    triangles.push_back({0, k + 1, (k + 1) % kFan + 1});
  }
  const auto mesh = makeMesh(positions, triangles);
  const tMeshView view(mesh);
  const struct {
    const char* name;
    float quarterTurns;
    bool singular;
  } cases[] = {{"no turn", 0, false},
               {"a quarter turn", 1, true},
               {"a half turn", 2, true},
               {"three quarters", 3, true},
               {"minus a quarter", -1, true},
               {"a whole turn", 4, false},
               {"a whole turn back", -4, false},
               {"free angles", std::numeric_limits<float>::infinity(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qzCrossField field(mesh.get());
    Field::init(field);
    std::vector<float>& angles = Field::angles(field);
    angles[0] = 0.0f;
    for (std::uint32_t k = 0; k + 1 < kFan; ++k) {
      const auto spoke = std::find_if(view.edges.begin(), view.edges.end(), [&](const tEdge& e) {
        return e.triangle0 == k && e.triangle1 == k + 1;
      });
      ASSERT_NE(spoke, view.edges.end());
      angles[k + 1] =
          angles[k] + view.transport(field, *spoke) + kPi / 2.0f * c.quarterTurns / float(kFan - 1);
    }
    Field::findSingularVertices(field);
    Field::clean(field);
    EXPECT_EQ(
        std::count(field.getSingularVertices().begin(), field.getSingularVertices().end(), 0u),
        c.singular);
  }
}

// A tall tube's vertices are all curved and their principal directions run
// round it: neighbours one segment apart along a ring are within the
// constraint's window of about 5.7 degrees with 96 segments and outside it
// with 32; neighbours along the tube agree with any count. The estimated
// directions come with either sign, and opposite ones count as parallel.
TEST(CrossFieldTest, ConstraintsNeedNearlyParallelDirections) {
  for (const std::uint32_t segments : {96u, 32u}) {
    SCOPED_TRACE(segments);
    const std::uint32_t rings = 24;
    const tSoup soup = tube(segments, rings, 1.0f, 12.0f);
    const auto mesh = meshOf(soup);
    qzCrossField field(mesh.get());
    Field::init(field);
    Field::constrain(field);
    const std::vector<bool> features = Field::featureEdges(field);
    const std::vector<float> constrained = Field::angles(field);
    testing::internal::CaptureStdout();
    Field::solve(field);
    testing::internal::GetCapturedStdout();
    Field::clean(field);
    const tMeshView view(mesh);
    std::size_t ring = 0, along = 0;
    for (std::size_t k = 0; k < view.edges.size(); ++k) {
      const tEdge& e = view.edges[k];
      if (!view.interior(e)) continue;
      if (e.vertex0 / segments == e.vertex1 / segments) ring += features[k];
      else if (e.vertex1 - e.vertex0 == segments) along += features[k];
    }
    EXPECT_EQ(ring, segments == 96 ? (rings - 1) * segments : 0u);
    EXPECT_EQ(along, rings * segments);
    // Every triangle is on a constrained edge, and its cross is set along
    // the estimated direction, which runs round the tube (leaning by some
    // 12 degrees on these one-way diagonals).
    float worst = 0.0f;
    for (std::uint32_t t = 0; t < soup.triangles.size(); ++t) {
      const float angle = field.getTriangleAngle(t);
      ASSERT_TRUE(std::isfinite(angle)) << "triangle " << t;
      const Wm4::Vector3<float>& b = field.getTriangleBasis(t);
      const Wm4::Vector3<float> d = b * std::cos(angle) + view.normals[t].Cross(b) * std::sin(angle);
      const Wm4::Vector3<float>& p = view.position(soup.triangles[t][0]);
      Wm4::Vector3<float> round(-p.Y(), p.X(), 0.0f);
      round.Normalize();
      worst = std::max(worst, std::acos(std::min(1.0f, std::fabs(d.Dot(round)))));
    }
    EXPECT_LT(worst, 20.0f * kPi / 180.0f);
    // Every angle is fixed, so the solve keeps them and each jump is the
    // whole number of quarter turns nearest to the mismatch across its edge.
    EXPECT_EQ(Field::angles(field), constrained);
    std::size_t jump = 0;
    for (const tEdge& e : view.edges) {
      if (!view.interior(e)) continue;
      ASSERT_LT(jump, Field::jumps(field).size());
      const float mismatch = field.getTriangleAngle(e.triangle0) -
                             field.getTriangleAngle(e.triangle1) + view.transport(field, e) +
                             kPi / 2.0f * Field::jumps(field)[jump++];
      EXPECT_LE(std::fabs(std::remainder(mismatch, 2.0f * kPi)), kPi / 4.0f + 1e-4f);
    }
    EXPECT_EQ(jump, Field::jumps(field).size());
  }
}

// On a 8 x 8 grid, whose cut is its boundary, two singular vertices one
// above the other are both two edges from the left side: the one listed
// first is joined by its own path, and the other joins that path.
TEST(CrossFieldTest, EquallyDistantSingularVerticesJoinInListOrder) {
  const auto mesh = meshOf(flatGrid(8));
  const tMeshView view(mesh);
  const auto at = [](std::uint32_t x, std::uint32_t y) { return y * 9 + x; };
  const auto cutBetween = [&](const qzCrossField& field, std::uint32_t a, std::uint32_t b) {
    for (std::size_t k = 0; k < view.edges.size(); ++k)
      if (std::set<std::uint32_t>{view.edges[k].vertex0, view.edges[k].vertex1} == std::set<std::uint32_t>{a, b})
        return bool(field.getCutGraph()[k]);
    return false;
  };
  for (const std::uint32_t row : {3u, 4u}) {
    const std::uint32_t other = 7 - row;
    SCOPED_TRACE(row);
    qzCrossField field(mesh.get());
    Field::init(field);
    Field::singular(field) = {at(2, row), at(2, other)};
    Field::cutGraph(field);
    Field::clean(field);
    EXPECT_TRUE(cutBetween(field, at(2, row), at(1, row)));
    EXPECT_TRUE(cutBetween(field, at(1, row), at(0, row)));
    EXPECT_TRUE(cutBetween(field, at(2, other), at(2, row)));
    EXPECT_FALSE(cutBetween(field, at(2, other), at(1, other)));
  }
}

// A grid whose vertices all coincide has no length to measure: its
// singular vertex is still joined to the boundary, by edge count alone.
TEST(CrossFieldTest, CoincidentVerticesStillJoinSingularities) {
  tSoup soup = flatGrid(6);
  for (auto& p : soup.positions) p = Wm4::Vector3<float>(1, 1, 1);
  const auto mesh = meshOf(soup);
  const tMeshView view(mesh);
  qzCrossField field(mesh.get());
  Field::init(field);
  const std::uint32_t centre = 3 * 7 + 3;
  Field::singular(field) = {centre};
  Field::cutGraph(field);
  Field::clean(field);
  const auto graph = view.cutGraph(field.getCutGraph());
  EXPECT_TRUE(graph.vertices.count(centre));
  EXPECT_EQ(graph.edges, 24u + 3u);
}

// The refinement reports its energy before and after; it only ever applies
// a move that lowers it.
TEST(CrossFieldTest, RefinementNeverRaisesTheEnergy) {
  const auto mesh = meshOf(cubeSphere(4));
  qzCrossField field(mesh.get());
  const std::string out = computed(field);
  std::istringstream lines(out);
  std::string line;
  float before = -1.0f, after = -1.0f;
  while (std::getline(lines, line)) {
    if (line.rfind("cost = ", 0) == 0) before = std::stof(line.substr(7));
    if (line.rfind("new cost = ", 0) == 0) after = std::stof(line.substr(11));
  }
  ASSERT_GE(before, 0.0f) << out;
  ASSERT_GE(after, 0.0f) << out;
  EXPECT_LE(after, before);
}

TEST(CrossFieldTest, SameInputSameOutput) {
  const auto mesh = meshOf(cubeSphere(4));
  qzCrossField first(mesh.get()), second(mesh.get());
  computed(first);
  computed(second);
  const auto& a = Field::angles(first);
  const auto& b = Field::angles(second);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  EXPECT_EQ(Field::jumps(first), Field::jumps(second));
  EXPECT_EQ(first.getSingularVertices(), second.getSingularVertices());
  EXPECT_EQ(first.getCutGraph(), second.getCutGraph());
  // A second computation of one field starts afresh and gives the same.
  computed(first);
  EXPECT_EQ(std::memcmp(Field::angles(first).data(), b.data(), b.size() * sizeof(float)), 0);
  EXPECT_EQ(first.getCutGraph(), second.getCutGraph());
  EXPECT_EQ(Field::workingData(first), nullptr);
}

// A field computed again, or one whose results were moved out, computes
// what a fresh field computes.
TEST(CrossFieldTest, RecomputedFieldsStartAfresh) {
  const auto mesh = meshOf(cubeSphere(3));
  qzCrossField fresh(mesh.get());
  computed(fresh);
  const struct {
    const char* name;
    void (*before)(qzCrossField&);
  } cases[] = {{"computed before", [](qzCrossField& f) { computed(f); }},
               {"moved from", [](qzCrossField& f) {
                  computed(f);
                  const qzCrossField taken(std::move(f));
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qzCrossField field(mesh.get());
    c.before(field);
    computed(field);
    const auto& a = Field::angles(field);
    ASSERT_EQ(a.size(), Field::angles(fresh).size());
    EXPECT_EQ(std::memcmp(a.data(), Field::angles(fresh).data(), a.size() * sizeof(float)), 0);
    EXPECT_EQ(Field::jumps(field), Field::jumps(fresh));
    EXPECT_EQ(field.getSingularVertices(), fresh.getSingularVertices());
    EXPECT_EQ(field.getCutGraph(), fresh.getCutGraph());
  }
}

// A step that throws (here the progress report of a solver) leaves no
// working data behind, and the field computes afresh afterwards.
TEST(CrossFieldTest, ThrowingStepReleasesTheWorkingData) {
  struct tThrowingNotifier : qz::qzProgressNotifier {
    void setCurrentStepProgress(double) override { throw std::runtime_error("stop"); }
  } notifier;
  const auto mesh = meshOf(cubeSphere(3));
  qzCrossField fresh(mesh.get());
  computed(fresh);
  qzCrossField field(mesh.get());
  field.setProgressNotifier(&notifier);
  testing::internal::CaptureStdout();
  EXPECT_THROW(field.compute(), std::runtime_error);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Field::workingData(field), nullptr);
  field.setProgressNotifier(nullptr);
  computed(field);
  EXPECT_EQ(field.getSingularVertices(), fresh.getSingularVertices());
  EXPECT_EQ(field.getCutGraph(), fresh.getCutGraph());
}

// Triangles whose first corners coincide have no reference direction, and
// one that names a vertex twice has no third corner: neither stops the
// computation.
TEST(CrossFieldTest, DegenerateTrianglesAndEmptyMeshes) {
  tSoup soup = flatGrid(3);
  const std::uint32_t v = std::uint32_t(soup.positions.size());
  soup.positions.insert(soup.positions.end(),
                        {{5, 5, 0}, {5, 5, 0}, {6, 5, 0}, {5, 6, 0}, {6, 6, 0}});
  soup.triangles.push_back({v, v + 1, v + 2});     // zero first edge
  soup.triangles.push_back({v + 2, v + 2, v + 3}); // a vertex twice
  // The twice-named triangle comes first on an edge it shares with a real
  // triangle: that edge has two triangles, the first without a third corner.
  soup.triangles.push_back({v + 3, v + 2, v + 4});
  const auto mesh = meshOf(soup);
  qzCrossField field(mesh.get());
  computed(field);
  const std::uint32_t n = std::uint32_t(soup.triangles.size());
  EXPECT_EQ(field.getTriangleBasis(n - 3), Wm4::Vector3<float>(0, 0, 0));
  EXPECT_EQ(field.getTriangleBasis(n - 2), Wm4::Vector3<float>(0, 0, 0));
  expectFiniteAngles(field, n);

  const auto empty = makeMesh({{0, 0, 0}, {1, 0, 0}}, {});
  qzCrossField none(empty.get());
  computed(none);
  EXPECT_TRUE(none.getCutGraph().empty());
  EXPECT_TRUE(none.getSingularVertices().empty());

  const qz::qzPointer<qz::qzTriMesh> bare = new qz::qzTriMesh(nullptr, nullptr);
  for (const qz::qzTriMesh* nothing : {static_cast<const qz::qzTriMesh*>(nullptr),
                                       static_cast<const qz::qzTriMesh*>(bare.get())}) {
    qzCrossField field(nothing);
    field.compute();
    EXPECT_TRUE(field.getCutGraph().empty());
  }
}

// Three pages on one spine edge: the edge joins its first and last
// triangles only. The page between, with the triangle beyond it, is a part
// of its own: its lowest triangle is held at angle 0 and the page follows
// it, pulled by nothing across the spine.
TEST(CrossFieldTest, EdgeOfThreeTrianglesJoinsItsFirstAndLast) {
  const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0.5f, -1, 0},
                              {1.2f, 0.3f, 1.1f}},
                             {{0, 1, 2}, {1, 3, 5}, {1, 0, 3}, {1, 0, 4}});
  const tMeshView view(mesh);
  qzCrossField field(mesh.get());
  computed(field);
  expectFiniteAngles(field, 4);
  const auto edgeOf = [&](std::uint32_t a, std::uint32_t b) {
    return *std::find_if(view.edges.begin(), view.edges.end(),
                         [&](const tEdge& e) { return e.vertex0 == a && e.vertex1 == b; });
  };
  const tEdge spine = edgeOf(0, 1), hinge = edgeOf(1, 3);
  EXPECT_EQ(spine.triangle0, 0u);
  EXPECT_EQ(spine.triangle1, 3u);
  EXPECT_TRUE(view.matches(field, spine));
  EXPECT_EQ(field.getTriangleAngle(1), 0.0f);
  EXPECT_TRUE(view.matches(field, hinge));
  EXPECT_EQ(Field::jumps(field).size(), 2u);
}

// The field borrows its mesh: a mesh that nothing references survives a
// computation and keeps its count.
TEST(CrossFieldTest, ComputeLeavesTheBorrowedMeshAlone) {
  struct tWatchedMesh : qz::qzTriMesh {
    tWatchedMesh(qz::qzVertexBuffer* v, qz::qzIndexBuffer* i, bool& gone)
        : qz::qzTriMesh(v, i), gone(gone) {}
    ~tWatchedMesh() override { gone = true; }
    bool& gone;
  };
  const auto source = meshOf(flatGrid(2));
  bool gone = false;
  auto* mesh =
      new tWatchedMesh(source->getVertexBuffer().get(), source->getIndexBuffer().get(), gone);
  {
    qzCrossField field(mesh);
    computed(field);
  }
  EXPECT_FALSE(gone);
  EXPECT_EQ(mesh->GetReferences(), 0);
  const qz::qzPointer<qz::qzTriMesh> release = mesh;
}

} // namespace

std::vector<bool> qzCrossFieldTestAccess::featureEdges(const qzCrossField& f) {
  std::vector<bool> out;
  for (const auto& data : f.mWorkingData->mEdgeData) out.push_back(data.mFeature != 0);
  return out;
}
