/*
 * Runs the normal, smoothing and vertex format operations on small meshes with known answers. Each
 * mesh is built from positions and triangles, changed in place by one operation, and read back
 * through its vertex buffer. An operation may put a new vertex buffer into the mesh, so the tests
 * fetch the buffer again after calls that can do so. Input that is refused shows up as one line on
 * stdout, which is captured and compared word for word, with the mesh left as it was.
 */
#include "MeshProcessingTestMeshes.h"

#include "processing/qzTriangleShape.h"

#include <qzMeshLib/qzMeshProcessing.h>

#include <qzSceneGraph/qzGeometry.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

using namespace meshtest;

namespace {

// Serves both as the angle sum of a triangle and as a crease limit so wide that no angle between
// two faces exceeds it.
const float kPi = 3.14159265f;

// Positions and normals have three channels each. The optional extras are colour set 0 with three
// channels and texture coordinate set 0 with two.
qz::qzAttributes withNormals(bool colourAndCoordinates = false) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  if (colourAndCoordinates) {
    attributes.SetColorChannels(0, 3);
    attributes.SetTCoordChannels(0, 2);
  }
  return attributes;
}

qz::qzPointer<qz::qzTriMesh> meshOf(const tSoup& soup, const qz::qzAttributes& attributes = withNormals()) {
  return makeMesh(soup.positions, soup.triangles, attributes);
}

std::string captured(const std::function<void()>& operation) {
  testing::internal::CaptureStdout();
  operation();
  return testing::internal::GetCapturedStdout();
}

// Uses EXPECT rather than ASSERT, so one failure still reports the other components.
void expectNear(const tVector3f& actual, const tVector3f& expected, float tolerance = 1e-5f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

TEST(MeshNormalsTest, SliverCornerAnglesAreNumbers) {
  // Collinear corners: rounding puts some cosines just outside [-1, 1].
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f), along(-3.0f, 3.0f);
  for (int i = 0; i < 20000; ++i) {
    const tVector3f a(coordinate(random), coordinate(random), coordinate(random));
    const tVector3f d(coordinate(random), coordinate(random), coordinate(random));
    const std::array<float, 3> angles = qz::meshlib::cornerAngles(a, a + along(random) * d, a + along(random) * d);
    for (const float angle : angles) ASSERT_TRUE(std::isfinite(angle)) << i;
    // Near -1 and 1 the arc cosine is steep: a cosine off by e shifts the angle by about sqrt(2e),
    // so 1e-7 already gives about 0.0004. The tolerance is therefore much wider than float
    // rounding.
    EXPECT_NEAR(angles[0] + angles[1] + angles[2], kPi, 1e-2f);
  }
}

TEST(SmoothenNormalsTest, CubeSplitsAtSharpEdgesOnly) {
  // The unit cube of 8 shared vertices, 12 triangles facing out.
  const tSoup cube = cubeSphere(1, false);
  ASSERT_EQ(cube.positions.size(), 8u);
  struct tCase {
    float angle;
    int vertices;
  };
  // Neighbouring cube faces meet at pi / 2, about 1.57. A limit of 0.82 splits each of the 8
  // corners into one vertex for each of its 3 faces, 24 in all, while a limit of pi keeps the 8
  // shared ones.
  for (const tCase c : {tCase{0.8203048f, 24}, tCase{kPi, 8}}) {
    SCOPED_TRACE(c.angle);
    const auto mesh = meshOf(cube);
    qzMeshProcessing::SmoothenNormals(*mesh, c.angle);
    const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
    ASSERT_EQ(vertices.GetVertexQuantity(), c.vertices);
    const tTriangles triangles = trianglesOf(*mesh);
    ASSERT_EQ(triangles.size(), 12u);
    for (const auto& t : triangles) {
      const tVector3f p0 = vertices.Position3(int(t[0]));
      // The cross product follows the winding, which faces outwards, so a triangle that the
      // operation had flipped would fail the comparison as well.
      tVector3f face = (vertices.Position3(int(t[1])) - p0).Cross(vertices.Position3(int(t[2])) - p0);
      face.Normalize();
      for (const std::uint32_t v : t) {
        // The corners lie at -1 and 1 on each axis, at distance sqrt(3) from the centre, so this
        // is the unit vector along the diagonal. Three faces weighted by their right angles add up
        // to that direction, however each face is cut into triangles.
        tVector3f expected = vertices.Position3(int(v)) / std::sqrt(3.0f);
        expectNear(vertices.Normal3(int(v)), c.vertices == 24 ? face : expected);
      }
    }
  }
}

TEST(SmoothenNormalsTest, TopologyAndAttributes) {
  // Two triangles running their shared side the same way never join.
  {
    // Both triangles run from 0 to 1, whereas neighbours with matching orientation run a shared
    // side in opposite directions. Even with a limit of pi each keeps its own three vertices, 6 in
    // all.
    const auto mesh = meshOf({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 1, 3}}});
    qzMeshProcessing::SmoothenNormals(*mesh, kPi);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 6);
  }
  // A square with an unused vertex 2: it is dropped, the others keep their
  // positions, colours and texture coordinates.
  {
    const std::vector<tVector3f> positions{{0, 0, 0}, {1, 0, 0}, {9, 9, 9}, {1, 1, 0}, {0, 1, 0}};
    const auto mesh = makeMesh(positions, {{0, 1, 3}, {0, 3, 4}}, withNormals(true));
    qz::qzVertexBuffer* input = mesh->getVertexBuffer().get();
    for (int v = 0; v < 5; ++v) {
      // Colours and texture coordinates encode the number of the vertex, so the checks below can
      // tell which input vertex each output vertex came from.
      input->Color3(0, v) = Wm4::ColorRGB(0.1f * float(v), 0.5f, 1.0f);
      input->TCoordTuple(0, v)[0] = float(v);
      input->TCoordTuple(0, v)[1] = -float(v);
    }
    qzMeshProcessing::SmoothenNormals(*mesh, 0.8203048f);
    const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
    ASSERT_EQ(vertices.GetVertexQuantity(), 4);
    const tTriangles triangles = trianglesOf(*mesh);
    EXPECT_EQ(triangles, (tTriangles{{0, 1, 2}, {0, 2, 3}}));
    // New vertex to old one. Dropping vertex 2 moves 3 and 4 down to 2 and 3, and the triangles
    // must be renumbered to match.
    const int sources[4] = {0, 1, 3, 4};
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(vertices.Position3(v), positions[std::size_t(sources[v])]);
      EXPECT_EQ(vertices.Color3(0, v), Wm4::ColorRGB(0.1f * float(sources[v]), 0.5f, 1.0f));
      EXPECT_EQ(vertices.TCoordTuple(0, v)[0], float(sources[v]));
      EXPECT_EQ(vertices.TCoordTuple(0, v)[1], -float(sources[v]));
      expectNear(vertices.Normal3(v), {0, 0, 1});
    }
  }
  // No triangles: no vertices left, an empty index buffer.
  {
    const auto mesh = makeMesh({{0, 0, 0}}, {}, withNormals());
    qzMeshProcessing::SmoothenNormals(*mesh, 1.0f);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 0);
    EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 0);
  }
}

TEST(MeshNormalsTest, MeshesWithoutNormalsOrWithBadIndicesAreLeftAlone) {
  using tOperation = std::function<void(qz::qzTriMesh&)>;
  // The names are part of the check: each one must equal the prefix that its operation prints when
  // it refuses a mesh.
  const std::vector<std::pair<const char*, tOperation>> operations = {
      {"RecomputeNormals", [](qz::qzTriMesh& m) { qzMeshProcessing::RecomputeNormals(m); }},
      {"SmoothenNormals", [](qz::qzTriMesh& m) { qzMeshProcessing::SmoothenNormals(m, 1.0f); }},
      {"OptimizeMeshNormals", [](qz::qzTriMesh& m) { qzMeshProcessing::OptimizeMeshNormals(m); }},
      {"MakePlanarNormalsUniform", [](qz::qzTriMesh& m) { qzMeshProcessing::MakePlanarNormalsUniform(m, 10.0f); }},
  };
  const tSoup square = flatGrid(1);
  for (const auto& entry : operations) {
    const char* const name = entry.first;
    const tOperation& operation = entry.second;
    SCOPED_TRACE(name);
    // No normal channel: nothing at all.
    const auto bare = meshOf(square, positionsOnly());
    const qz::qzVertexBuffer* vertices = bare->getVertexBuffer().get();
    EXPECT_EQ(captured([&] { operation(*bare); }), "");
    // The same pointer shows that the vertex buffer was not even replaced by an equal copy.
    EXPECT_EQ(bare->getVertexBuffer().get(), vertices);
    EXPECT_EQ(trianglesOf(*bare), square.triangles);

    // A corner naming no vertex: one line, nothing changed.
    tSoup broken = square;
    broken.triangles[1][2] = 7;
    const auto mesh = meshOf(broken);
    // A normal of length 2 acts as a marker, since adding to it, normalising it or computing it
    // anew would change it.
    mesh->getVertexBuffer()->Normal3(0) = tVector3f(2, 0, 0);
    EXPECT_EQ(captured([&] { operation(*mesh); }),
              std::string(name) + ": corner 2 of triangle 1 is vertex 7, but the mesh has 4 vertices\n");
    EXPECT_EQ(mesh->getVertexBuffer()->Normal3(0), tVector3f(2, 0, 0));
  }
}

TEST(RecomputeNormalsTest, AddsAngleWeightedNormalsToTheStoredOnes) {
  const auto mesh = meshOf(flatGrid(1));
  qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  // The normals start non-zero to show that they are not cleared first. A caller that wants
  // normals from the faces alone has to set them to zero before the call.
  for (int v = 0; v < 4; ++v) vertices.Normal3(v) = tVector3f(1, 0, 0);
  qzMeshProcessing::RecomputeNormals(*mesh);
  // Every corner of the square sums to a right angle.
  tVector3f expected(1, 0, kPi / 2);
  // A corner gets pi / 2 along z, from one right angle or from two of 45 degrees, on top of the
  // stored (1, 0, 0). The sum is normalised at the end.
  expected.Normalize();
  for (int v = 0; v < 4; ++v) expectNear(vertices.Normal3(v), expected);
}

TEST(OptimizeMeshNormalsTest, FlatMeshGetsItsFaceNormal) {
  struct tCase {
    const char* name;
    bool degenerate;
  };
  for (const tCase c : {tCase{"grid", false}, tCase{"grid with a zero-area triangle", true}}) {
    SCOPED_TRACE(c.name);
    tSoup soup = flatGrid(4);
    // Its corners lie on one line, so it has no normal of its own and must not disturb those of
    // the vertices it shares with the grid.
    if (c.degenerate) soup.triangles.push_back({0, 1, 2}); // three vertices of a row
    const auto mesh = meshOf(soup);
    const std::string output = captured([&] { qzMeshProcessing::OptimizeMeshNormals(*mesh); });
    // The size 75 is three components for each of the 25 vertices. The number of non-zeros is left
    // open, as it depends on the elimination order.
    EXPECT_THAT(output, testing::MatchesRegex("matrix built\nno\\. non zero = [0-9]+ / 75\\^2\ninit done, solving\ndone\n"));
    for (int v = 0; v < 25; ++v) expectNear(mesh->getVertexBuffer()->Normal3(v), {0, 0, 1});
  }
}

TEST(OptimizeMeshNormalsTest, UnusedVertexLeavesTheNormals) {
  tSoup soup = flatGrid(2);
  // The grid has 9 vertices; this tenth one is in no triangle, so nothing determines its normal.
  soup.positions.emplace_back(5.0f, 5.0f, 5.0f);
  const auto mesh = meshOf(soup);
  for (int v = 0; v < 10; ++v) mesh->getVertexBuffer()->Normal3(v) = tVector3f(0, 1, 0);
  // The lines about non-zeros and solving are absent, so the call ends before the solve, and the
  // stored normals of all ten vertices must survive, not just that of the unused one.
  EXPECT_EQ(captured([&] { qzMeshProcessing::OptimizeMeshNormals(*mesh); }), "matrix built\ndone\n");
  for (int v = 0; v < 10; ++v) EXPECT_EQ(mesh->getVertexBuffer()->Normal3(v), tVector3f(0, 1, 0));
}

TEST(MakePlanarNormalsUniformTest, FitsLinearNormalsOnFlatRegionsOnly) {
  // Normals that vary linearly over a flat grid are reproduced.
  {
    const auto mesh = meshOf(flatGrid(3));
    qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
    // Each component is linear in the position, which a linear fit reproduces up to rounding. The
    // vectors are longer than 1, so the test also shows that the result is not normalised.
    const auto field = [](const tVector3f& p) { return tVector3f(0.1f * p[0], -0.2f * p[1] + 0.3f, 1.0f); };
    for (int v = 0; v < 16; ++v) vertices.Normal3(v) = field(vertices.Position3(v));
    // The limit is in degrees here, whereas SmoothenNormals takes radians.
    qzMeshProcessing::MakePlanarNormalsUniform(*mesh, 5.0f);
    for (int v = 0; v < 16; ++v) expectNear(vertices.Normal3(v), field(vertices.Position3(v)), 1e-4f);
  }
  // A flat square of (0, 0, 1) normals keeps them.
  {
    const auto mesh = meshOf(flatGrid(1));
    for (int v = 0; v < 4; ++v) mesh->getVertexBuffer()->Normal3(v) = tVector3f(0, 0, 1);
    qzMeshProcessing::MakePlanarNormalsUniform(*mesh, 5.0f);
    for (int v = 0; v < 4; ++v) expectNear(mesh->getVertexBuffer()->Normal3(v), {0, 0, 1});
  }
  // Two triangles at 90 degrees form no region at 45 degrees, and an
  // isolated triangle keeps its normals too.
  {
    // The first two triangles face along z and y. They share the side 0, 1 in opposite directions,
    // so it is the angle alone that keeps them apart. The third has no vertex in common with them.
    const auto mesh = meshOf({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}},
                              {{0, 1, 2}, {1, 0, 3}, {4, 5, 6}}});
    qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
    // Each vertex gets a different normal, and the check below is exact, so any averaging or
    // fitting would show.
    for (int v = 0; v < 7; ++v) vertices.Normal3(v) = tVector3f(float(v), 1, 2);
    qzMeshProcessing::MakePlanarNormalsUniform(*mesh, 45.0f);
    for (int v = 0; v < 7; ++v) EXPECT_EQ(vertices.Normal3(v), tVector3f(float(v), 1, 2));
  }
}

/// A square pyramid's apex 0 over the ring 1..4, and an unused vertex 5.
qz::qzPointer<qz::qzGeometry> pyramid() {
  const std::vector<tVector3f> positions{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {3, 3, 3}};
  const tTriangles triangles{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
  const auto mesh = makeMesh(positions, triangles, withNormals());
  // `mesh` goes out of scope on return, so the geometry has to keep the two buffers alive by
  // itself.
  return new qz::qzGeometry(mesh->getVertexBuffer().get(), mesh->getIndexBuffer().get());
}

TEST(SafeLaplacianSmoothingTest, MovesFreeVerticesTowardsTheirNeighbours) {
  const std::vector<tVector3f> input{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {3, 3, 3}};
  // Leaves only the apex and the unused vertex 5 free to move.
  const std::vector<bool> lockRing{false, true, true, true, true, false};
  struct tCase {
    const char* name;
    unsigned int passes;
    float weight;
    const std::vector<bool>* locked;
    std::vector<tVector3f> expected;
  };
  // With weight 1 the apex goes to the ring's centre and vertex 1 to the
  // mean of 0, 2, 0, 4.
  const std::vector<tVector3f> onePass{{0, 0, 0}, {0, 0, 0.5f}, {0, 0, 0.5f}, {0, 0, 0.5f}, {0, 0, 0.5f}, {3, 3, 3}};
  // In one pass each vertex reads the positions from before the pass. Vertex 1 lies in two
  // triangles and so counts the apex twice: z = (1 + 0 + 1 + 0) / 4 = 0.5. Had it seen the apex
  // already moved to 0, it would get 0. With weight 0.5 and the ring locked, the apex goes half
  // the way to 0 in each pass, 1 to 0.5 to 0.25. Vertex 5 has no neighbours to average and stays
  // put.
  const std::vector<tCase> cases = {
      {"weight 0", 3, 0.0f, nullptr, input},
      {"one pass", 1, 1.0f, nullptr, onePass},
      {"no pass is one pass", 0, 1.0f, nullptr, onePass},
      {"locked ring", 1, 1.0f, &lockRing, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {3, 3, 3}}},
      {"half weight, two passes", 2, 0.5f, &lockRing, {{0, 0, 0.25f}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {3, 3, 3}}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = pyramid();
    qzMeshProcessing::SafeLaplacianSmoothing(*mesh, c.passes, c.weight, c.locked);
    for (int v = 0; v < 6; ++v) expectNear(mesh->getVertexBuffer()->Position3(v), c.expected[std::size_t(v)]);
  }
}

TEST(SafeLaplacianSmoothingTest, ShortLockedVectorIsRefused) {
  const auto mesh = pyramid();
  // One flag too few for the 6 vertices. The call is refused as a whole; the missing flag is not
  // taken to mean unlocked.
  const std::vector<bool> locked(5, false);
  EXPECT_EQ(captured([&] { qzMeshProcessing::SafeLaplacianSmoothing(*mesh, 1, 1.0f, &locked); }),
            "SafeLaplacianSmoothing: 5 locked-vertex flags for 6 vertices\n");
  EXPECT_EQ(mesh->getVertexBuffer()->Position3(0), tVector3f(0, 0, 1));
}

TEST(SafeLaplacianSmoothingTest, CornerNamingNoVertexIsRefused) {
  // The count of each vertex is written through its corners: a bad corner
  // would write past the counts.
  const auto geometry = pyramid();
  (*geometry->getIndexBuffer())[11] = 9;
  const tVector3f apex = geometry->getVertexBuffer()->Position3(0);
  // Index 11 is 3 * 3 + 2, so the message names corner 2 of triangle 3. The apex is free and would
  // move at weight 1, so its unchanged position shows that the check comes before any smoothing.
  EXPECT_EQ(captured([&] { qzMeshProcessing::SafeLaplacianSmoothing(*geometry, 1, 1.0f, nullptr); }),
            "SafeLaplacianSmoothing: corner 2 of triangle 3 is vertex 9, but the mesh has 6 vertices\n");
  EXPECT_EQ(geometry->getVertexBuffer()->Position3(0), apex);

  const qz::qzVertexBuffer* vertices = geometry->getVertexBuffer().get();
  // Colours and texture coordinates are asked for so that a conversion is really needed; with
  // equal attributes the buffer would stay the same anyway.
  EXPECT_EQ(captured([&] { qzMeshProcessing::SetMeshVertexAttributes(*geometry, withNormals(true)); }),
            "SetMeshVertexAttributes: corner 2 of triangle 3 is vertex 9, but the mesh has 6 vertices\n");
  EXPECT_EQ(geometry->getVertexBuffer().get(), vertices);
}

TEST(SetMeshVertexAttributesTest, KeepsOrConvertsTheBuffer) {
  const auto mesh = meshOf(flatGrid(1));
  qz::qzVertexBuffer* original = mesh->getVertexBuffer().get();
  // Sets one normal to a known value, so that the comparison after the conversion has something to
  // find in at least one vertex.
  original->Normal3(2) = tVector3f(0, 0, 1);
  qzMeshProcessing::SetMeshVertexAttributes(*mesh, withNormals());
  // The attributes already match, so the mesh keeps the very same buffer object, and pointers to
  // it stay valid.
  EXPECT_EQ(mesh->getVertexBuffer().get(), original);

  const qz::qzPointer<qz::qzVertexBuffer> kept = original; // the old buffer outlives the swap
  qzMeshProcessing::SetMeshVertexAttributes(*mesh, withNormals(true));
  const qz::qzVertexBuffer& converted = *mesh->getVertexBuffer();
  // Other attributes need a new buffer, after which a pointer taken from the mesh earlier no
  // longer refers to the buffer in use.
  ASSERT_NE(&converted, original);
  EXPECT_TRUE(converted.GetAttributes().HasColor(0));
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(converted.Position3(v), original->Position3(v));
    EXPECT_EQ(converted.Normal3(v), original->Normal3(v));
    // Positions and normals are carried over, while the colour channel, which had no source,
    // starts out black.
    EXPECT_EQ(converted.Color3(0, v), Wm4::ColorRGB(0, 0, 0));
  }
}

} // namespace
