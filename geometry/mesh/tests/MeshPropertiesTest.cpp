/*
 * Checks the edge, valency, normal and curvature tables that qzMeshProperties keeps for a mesh,
 * against tables worked out by hand or shapes whose answer is known. A getter such as edges()
 * computes its table on the first call and returns the stored one afterwards, while computeEdges()
 * reads the mesh again. The tests on keeping and copying build on that: they change the index
 * buffer between calls and tell from the values which table is old. Meshes are held by reference
 * count, so those tests watch the count too.
 */
#include "MeshProcessingTestMeshes.h"

#include <qzMeshLib/qzMeshProperties.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace meshtest;

using tEdge = qzMeshPropertiesPublicInterface<qzMeshProperties>::tEdgeProperty::tEdge;

// Found by argument lookup from the standard algorithms: outside the
// anonymous namespace.
bool operator==(const tEdge& a, const tEdge& b) {
  return a.vertex0 == b.vertex0 && a.vertex1 == b.vertex1 && a.triangle0 == b.triangle0 && a.triangle1 == b.triangle1;
}

namespace {

// Stands in triangle1 of an edge that only one triangle uses.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The index as x keeps all points distinct. Point 3 is (3, 9 % 7, 3 % 3) = (3, 2, 0).
std::vector<tVector3f> points(std::size_t count) {
  std::vector<tVector3f> result;
  for (std::size_t i = 0; i < count; ++i) result.emplace_back(float(i), float(i * i % 7), float(i % 3));
  return result;
}

// Edges are numbered as the triangles' sides first meet them, side s running from corner s to
// corner s + 1, with the smaller vertex stored first. In the second case side 2-1 of triangle 1
// finds edge 1 again and fills its triangle1. A vertex lists its edges by falling number of the
// far end: vertex 2 there has edge 4 (to 3), edge 1 (to 1) and edge 2 (to 0). The valency is the
// length of that list.
TEST(MeshPropertiesTest, EdgeTables) {
  struct Case {
    const char* name;
    std::size_t vertices;
    tTriangles triangles;
    std::vector<tEdge> records;
    std::vector<std::vector<std::uint32_t>> vertexEdges;
    std::vector<std::uint32_t> valencies;
  } cases[] = {
      {"one triangle",
       3,
       {{0, 1, 2}},
       {{0, 1, 0, kNone}, {1, 2, 0, kNone}, {0, 2, 0, kNone}},
       {{2, 0}, {1, 0}, {1, 2}},
       {2, 2, 2}},
      {"two triangles on a side and an unused vertex",
       5,
       {{0, 1, 2}, {2, 1, 3}},
       {{0, 1, 0, kNone}, {1, 2, 0, 1}, {0, 2, 0, kNone}, {1, 3, 1, kNone}, {2, 3, 1, kNone}},
       {{2, 0}, {3, 1, 0}, {4, 1, 2}, {4, 3}, {}},
       {2, 3, 3, 2, 0}},
      {"a repeated corner lists its self-edge twice",
       2,
       {{0, 0, 1}},
       {{0, 0, 0, kNone}, {0, 1, 0, 0}},
       {{1, 0, 0}, {1}},
       {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = makeMesh(points(c.vertices), c.triangles);
    qzMeshProperties properties(mesh.get());
    EXPECT_EQ(properties.vertexValency().values, c.valencies);
    const auto& edges = properties.edges();
    EXPECT_TRUE(edges.computed);
    EXPECT_EQ(edges.records, c.records);
    EXPECT_EQ(edges.vertexEdges, c.vertexEdges);
    for (std::uint32_t t = 0; t < c.triangles.size(); ++t)
      for (int s = 0; s < 3; ++s) {
        const tEdge& e = edges.records[edges.getTriangleEdges(t)[s]];
        const std::uint32_t a = c.triangles[t][std::size_t(s)], b = c.triangles[t][std::size_t(s + 1) % 3];
        EXPECT_EQ(e.vertex0, std::min(a, b));
        EXPECT_EQ(e.vertex1, std::max(a, b));
      }
  }
}

// Edge 0-1 belongs to triangles 4, 7 and 9, but a record has room for two, so 7 drops out. The
// other seven triangles are fillers that put these three at their numbers; 2 + t reaches vertex
// 11, hence 12 points.
TEST(MeshPropertiesTest, ThirdTriangleKeepsLowestAndHighest) {
  tTriangles triangles(10, {3, 4, 5});
  for (const std::uint32_t t : {4u, 7u, 9u}) triangles[t] = {0, 1, 2 + t};
  auto positions = points(12);
  const auto mesh = makeMesh(positions, triangles);
  qzMeshProperties properties(mesh.get());
  const auto& edges = properties.edges();
  const tEdge& shared = edges.records[edges.getTriangleEdges(4)[0]];
  EXPECT_EQ(shared.vertex0, 0u);
  EXPECT_EQ(shared.triangle0, 4u);
  EXPECT_EQ(shared.triangle1, 9u);
}

TEST(MeshPropertiesTest, ClosedMeshHasTwoTrianglesOnEveryEdge) {
  const tSoup sphere = cubeSphere(4);
  const auto mesh = makeMesh(sphere.positions, sphere.triangles);
  qzMeshProperties properties(mesh.get());
  const auto& edges = properties.edges();
  // Each triangle has three sides and each edge takes two of them: 192 triangles give 288 edges.
  EXPECT_EQ(edges.records.size(), sphere.triangles.size() * 3 / 2);
  for (const tEdge& e : edges.records) EXPECT_NE(e.triangle1, kNone);
}

TEST(MeshPropertiesTest, PropertiesAreSnapshotsUntilRecomputed) {
  const auto mesh = makeMesh(points(4), {{0, 1, 2}});
  qzMeshProperties properties(mesh.get());
  // pCurvature() gives access without computing, so the unset flag and the empty list can be seen.
  EXPECT_EQ(properties.pCurvature()->computed, false);
  EXPECT_TRUE(properties.pCurvature()->values.empty());
  EXPECT_EQ(properties.edges().records.size(), 3u);
  (*mesh->getIndexBuffer())[2] = 3;
  // Record 1 is the side from corner 1 to corner 2. It still ends at vertex 2 because edges()
  // returns the stored table.
  EXPECT_EQ(properties.edges().records[1].vertex1, 2u);
  properties.computeEdges();
  EXPECT_EQ(properties.edges().records[1].vertex1, 3u);

  // A copy carries the flags with the values and holds its own reference.
  const int references = mesh->GetReferences();
  qzMeshProperties copy(properties);
  EXPECT_EQ(mesh->GetReferences(), references + 1);
  EXPECT_TRUE(copy.edges().computed);
  EXPECT_EQ(copy.edges().records[1].vertex1, 3u);

  // The curvature reuses normals kept from the mesh before it grew: the
  // vertices they do not cover get none, and no curvature.
  const tVector3f kept = properties.vertexNormals().values[0];
  const tSoup sphere = cubeSphere(20);
  const auto grown = makeMesh(sphere.positions, sphere.triangles);
  // The mesh object stays and only its buffers are exchanged, so properties now holds four normals
  // for a mesh of 2,402 vertices.
  mesh->setVertexBuffer(grown->getVertexBuffer().get());
  mesh->setIndexBuffer(grown->getIndexBuffer().get());
  const auto& curvatures = properties.curvature().values;
  ASSERT_EQ(curvatures.size(), sphere.positions.size());
  EXPECT_EQ(properties.vertexNormals().values[0], kept);
  for (std::size_t v = 4; v < curvatures.size(); ++v) {
    ASSERT_EQ(curvatures[v].minCurvature, 0.0f) << v;
    ASSERT_EQ(curvatures[v].maxCurvature, 0.0f) << v;
  }
}

// Five indices make one whole triangle and two left over. The left-over 7s name no vertex, yet
// they must be passed over, not refused like the bad corner in CornerOfNoVertexComputesNothing.
TEST(MeshPropertiesTest, TrailingIndicesAndEmptyMeshes) {
  auto mesh = makeMesh(points(3), {{0, 1, 2}});
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(5, qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < 5; ++i) (*indices)[i] = i < 3 ? i : 7;
  mesh->setIndexBuffer(indices.get());
  qzMeshProperties trailing(mesh.get());
  EXPECT_EQ(trailing.edges().records.size(), 3u);

  const auto empty = makeMesh({}, {});
  qzMeshProperties none(empty.get());
  // An empty mesh counts as computed with no values, which tells it apart from a refused mesh,
  // whose flag stays false.
  EXPECT_TRUE(none.edges().computed);
  EXPECT_TRUE(none.vertexNormals().computed);
  EXPECT_TRUE(none.curvature().computed);
  EXPECT_TRUE(none.curvature().values.empty());
}

TEST(MeshPropertiesTest, CornerOfNoVertexComputesNothing) {
  const auto mesh = makeMesh(points(3), {{0, 1, 5}});
  qzMeshProperties properties(mesh.get());
  // Capturing starts before the first getter because the message is printed while a table is being
  // computed. The normals and the curvature stay uncomputed too, so a caller has to look at the
  // flag before using values.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(properties.edges().computed);
  EXPECT_FALSE(properties.vertexNormals().computed);
  EXPECT_FALSE(properties.curvature().computed);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("qzMeshProperties: corner 2 of triangle 0 is vertex 5, but the mesh has 3 vertices\n"),
            std::string::npos)
      << out;
}

TEST(MeshPropertiesTest, NormalsWeighCornerAngles) {
  // A right angle in the plane z = 0 and a fold up the y axis: vertex 0 has
  // the angles pi/2 (normal +z) and pi/4 (normal +x).
  const std::vector<tVector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {5, 5, 5}};
  // Both triangles at vertex 0 have area 1/2, so area weights would give (0.707, 0, 0.707), while
  // the angle weights give (0.447, 0, 0.894). Triangle {1, 1, 2} has no area and vertex 4 no
  // triangle: both end with a zero normal instead of the NaN of a division by zero length.
  const auto mesh = makeMesh(positions, {{0, 1, 2}, {0, 2, 3}, {1, 1, 2}});
  qzMeshProperties properties(mesh.get());
  const auto& triangle = properties.triangleNormals().values;
  EXPECT_FLOAT_EQ(triangle[0][2], 1.0f);
  EXPECT_FLOAT_EQ(triangle[1][0], 1.0f);
  EXPECT_EQ(triangle[2], tVector3f(0, 0, 0));
  const auto& vertex = properties.vertexNormals().values;
  tVector3f expected = tVector3f(0, 0, 1) * 1.5707964f + tVector3f(1, 0, 0) * 0.78539819f;
  expected.Normalize();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(vertex[0][k], expected[k], 1e-6f);
  EXPECT_EQ(vertex[4], tVector3f(0, 0, 0));
}

// Slivers whose corners lie on one line through vertex 0: rounding puts
// some of their corner cosines just outside [-1, 1]. Each adds nothing to
// vertex 0's normal, which stays that of the one proper triangle.
TEST(MeshPropertiesTest, CollinearSliversLeaveTheNormalAlone) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<tVector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  tTriangles triangles = {{0, 1, 2}};
  for (int i = 0; i < 500; ++i) {
    const float angle = 6.2831853f * unit(random);
    const tVector3f direction(std::cos(angle), std::sin(angle), 0.0f);
    const float near = 0.1f + unit(random), far = near + 0.01f + unit(random);
    const auto first = std::uint32_t(positions.size());
    positions.push_back(direction * near);
    positions.push_back(direction * far);
    triangles.push_back({0, first, first + 1});
  }
  const auto mesh = makeMesh(positions, triangles);
  qzMeshProperties properties(mesh.get());
  const tVector3f n = properties.vertexNormals().values[0];
  // The arc cosine of a value just past 1 is NaN, and a single one would spread through the sum
  // into this normal. EXPECT_NEAR fails on NaN as well.
  EXPECT_NEAR(n[2], 1.0f, 1e-5f);
}

/// Every vertex's curvatures over the mesh.
std::vector<qzMeshProperties::tCurvature> curvatures(const tSoup& soup) {
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  qzMeshProperties properties(mesh.get());
  return properties.curvature().values;
}

TEST(MeshPropertiesTest, CurvatureOfPlaneSphereAndUnusedVertex) {
  tSoup plane;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) plane.positions.emplace_back(float(x), float(y), 0.0f);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) {
      const std::uint32_t a = 5 * y + x;
      plane.triangles.push_back({a, a + 1, a + 6});
      plane.triangles.push_back({a, a + 6, a + 5});
    }
  plane.positions.emplace_back(9.0f, 9.0f, 9.0f);
  for (const auto& c : curvatures(plane)) {
    EXPECT_EQ(c.minCurvature, 0.0f);
    EXPECT_EQ(c.maxCurvature, 0.0f);
  }
  const auto unused = curvatures(plane).back();
  EXPECT_EQ(unused.minDirection, tVector3f(0, 0, 0));
  EXPECT_EQ(unused.maxDirection, tVector3f(0, 0, 0));

  // On a sphere the fit is umbilic and scales with 1 / radius: the mean
  // over the vertices halves from radius 2 to radius 4, each vertex near it.
  double means[2] = {0.0, 0.0};
  for (const int k : {0, 1}) {
    tSoup sphere = cubeSphere(12);
    // The factor 2 << k gives radius 2, then 4, so curvatures of size 1/2 and 1/4 make the ratio 2
    // checked last.
    for (tVector3f& p : sphere.positions) p *= float(2 << k);
    const auto bent = curvatures(sphere);
    // The mean must be complete before the next loop compares with it; 2 * size averages both
    // curvatures of each vertex.
    for (const auto& c : bent) means[k] += double(c.minCurvature + c.maxCurvature) / double(2 * bent.size());
    for (const auto& c : bent) {
      // The two curvatures are ordered by magnitude, not by sign, and abs(mean) keeps the
      // tolerance positive whichever sign a sphere gets.
      EXPECT_LE(std::abs(c.minCurvature), std::abs(c.maxCurvature));
      EXPECT_NEAR(c.minCurvature, means[k], 0.4 * std::abs(means[k]));
      EXPECT_NEAR(c.maxCurvature, means[k], 0.4 * std::abs(means[k]));
      if (c.maxDirection != tVector3f(0, 0, 0)) {
        EXPECT_NEAR(c.maxDirection.Length(), 1.0f, 1e-5f);
      }
    }
  }
  EXPECT_NEAR(means[0] / means[1], 2.0, 0.05);
}

// Properties are kept as computed: a later change of the mesh shows which
// ones an operation computed, and which ones a copy or an assignment carried.
TEST(MeshPropertiesTest, ComputedPropertiesTravelWithTheObject) {
  const auto mesh = makeMesh(points(5), {{0, 1, 2}, {2, 1, 3}});
  // Index 5 is the last corner of triangle 1. Moving it from 3 to 4 turns edge 2-3, record 4, into
  // 2-4, so vertex1 tells a kept table (3) from a recomputed one (4).
  const auto moveCorner = [&] { (*mesh->getIndexBuffer())[5] = 4; };
  qzMeshProperties fresh(mesh.get());
  EXPECT_EQ(fresh.vertexValency().values, (std::vector<std::uint32_t>{2, 3, 3, 2, 0}));
  qzMeshProperties normals(mesh.get());
  normals.computeEdges();
  normals.computeTriangleNormals();
  const std::vector<tVector3f> before = normals.triangleNormals().values;
  // Counted after fresh and normals took their references, so the copy and the assignment alone
  // make up the + 2 below.
  const int references = mesh->GetReferences();
  moveCorner();

  // The valency computed the edges with it.
  EXPECT_EQ(fresh.edges().records[4].vertex1, 3u);
  // A copy and an assignment carry values and flags, with one reference each.
  qzMeshProperties copy(normals);
  const auto other = makeMesh(points(3), {{0, 1, 2}});
  qzMeshProperties assigned(other.get());
  const int otherReferences = other->GetReferences();
  assigned = normals;
  EXPECT_EQ(mesh->GetReferences(), references + 2);
  // The assignment gives up the reference to the first mesh; the pointer other still holds it, so
  // the count can be read.
  EXPECT_EQ(other->GetReferences(), otherReferences - 1);
  for (qzMeshProperties* p : {&copy, &assigned}) {
    EXPECT_EQ(p->getMesh(), mesh.get());
    EXPECT_EQ(p->edges().records[4].vertex1, 3u);
    EXPECT_EQ(p->triangleNormals().values, before);
    EXPECT_FALSE(p->pCurvature()->computed);
  }
  // Assigning an object to itself must neither lose the mesh nor clear the tables: the count and
  // the records stay as they were.
  qzMeshProperties& alias = assigned;
  assigned = alias;
  EXPECT_EQ(mesh->GetReferences(), references + 2);
  EXPECT_EQ(assigned.edges().records[4].vertex1, 3u);
  assigned.computeEdges();
  EXPECT_EQ(assigned.edges().records[4].vertex1, 4u);
}

} // namespace
