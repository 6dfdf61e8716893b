/*
 * Runs the two operations PartialMeshSubdivision and DualProjection on small meshes built in code,
 * then reads the result back from the same mesh, since both work in place. The subdivision tests
 * compare index triples exactly, so they fix the order of the pieces and the numbering of new
 * vertices as well as the shape. The projection tests cover the overload with target planes and
 * the one without, which reports its progress on stdout. Refused input is recognised by its
 * message together with an unchanged mesh.
 */
#include "MeshProcessingTestMeshes.h"

#include <qzMeshLib/qzMeshProcessing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace meshtest;

namespace {

// With the triangles 0-1-2 and 2-1-3 the diagonal 1-2 is the shared side. Sides of length 2 give
// midpoints with whole coordinates, so positions can be compared exactly.
const std::vector<tVector3f> kQuad{tVector3f(0, 0, 0), tVector3f(2, 0, 0), tVector3f(0, 2, 0), tVector3f(2, 2, 0)};

TEST(MeshSubdivision, SplitsMarkedTrianglesWithoutHangingVertices) {
  const auto mesh = makeMesh(kQuad, {{0, 1, 2}, {2, 1, 3}}, withNormalsAndColour());
  // A normal that is not zero, so that the zero read back after the split shows that normals are
  // not carried over.
  mesh->getVertexBuffer()->Normal3(0) = tVector3f(0, 0, 1);
  std::vector<bool> flags;
  // A position in the triangle list that the call moves along. Triangle 0 becomes four pieces, so
  // position 1, where triangle 1 began, becomes 4, the first piece of triangle 1.
  unsigned int tracked = 1;
  qzMeshProcessing::PartialMeshSubdivision(*mesh, {true, false}, &flags, &tracked);
  // New vertices 4, 5, 6 at the sides 0-1, 1-2, 2-0.
  EXPECT_EQ(trianglesOf(*mesh), (tTriangles{{0, 4, 6}, {4, 1, 5}, {5, 2, 6}, {4, 5, 6}, {2, 5, 3}, {5, 1, 3}}));
  const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  // Four old vertices and three midpoints. Vertex 5 is stored once although both triangles use it;
  // the unmarked triangle is cut in two there, as otherwise it would have a vertex in the middle
  // of its side.
  ASSERT_EQ(vertices.GetVertexQuantity(), 7);
  EXPECT_EQ(vertices.Position3(4), tVector3f(1, 0, 0));
  EXPECT_EQ(vertices.Position3(5), tVector3f(1, 1, 0));
  EXPECT_EQ(vertices.Position3(6), tVector3f(0, 1, 0));
  EXPECT_EQ(vertices.Normal3(0), tVector3f(0, 0, 0)); // positions and colour only
  EXPECT_EQ(vertices.Color3(0, 3), Wm4::ColorRGB(1, 0, 0));
  EXPECT_EQ(vertices.Color3(0, 5), Wm4::ColorRGB(0, 1, 1));
  // Four pieces of the marked triangle and two of its neighbour: the flags are also set for pieces
  // that come from an unmarked but cut triangle.
  EXPECT_EQ(flags, std::vector<bool>(6, true));
  EXPECT_EQ(tracked, 4u);
}

TEST(MeshSubdivision, WithoutMarksKeepsTheTriangles) {
  const tTriangles triangles{{0, 1, 2}, {2, 1, 3}};
  // Position 2 is one past the last triangle and stays valid; 7 lies beyond the list and is cut
  // back to 2.
  for (const unsigned int start : {0u, 1u, 2u, 7u}) {
    const auto mesh = makeMesh(kQuad, triangles, withNormalsAndColour());
    std::vector<bool> flags;
    unsigned int tracked = start;
    qzMeshProcessing::PartialMeshSubdivision(*mesh, {false, false}, &flags, &tracked);
    EXPECT_EQ(trianglesOf(*mesh), triangles);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 4);
    EXPECT_EQ(flags, std::vector<bool>(2, false));
    EXPECT_EQ(tracked, std::min(start, 2u));
  }
}

TEST(MeshSubdivision, UnmarkedTriangleBetweenThreeMarkedSplitsInFour) {
  // The middle triangle 0-1-2 and one marked triangle on each of its sides.
  const std::vector<tVector3f> positions{tVector3f(0, 0, 0), tVector3f(2, 0, 0), tVector3f(1, 2, 0),
                                         tVector3f(1, -2, 0), tVector3f(3, 2, 0), tVector3f(-1, 2, 0)};
  const auto mesh = makeMesh(positions, {{0, 1, 2}, {1, 0, 3}, {2, 1, 4}, {0, 2, 5}});
  std::vector<bool> flags;
  // The tracked position is optional, as are the flags in a later test.
  qzMeshProcessing::PartialMeshSubdivision(*mesh, {false, true, true, true}, &flags, nullptr);
  EXPECT_EQ(trianglesOf(*mesh).size(), 16u);
  EXPECT_EQ(flags, std::vector<bool>(16, true));
  // The middle one's four pieces come first, over its three side midpoints.
  const auto pieces = trianglesOf(*mesh);
  // Each marked triangle adds its midpoints in turn, starting after the six old vertices: 1-0-3
  // makes 6 to 8, 2-1-4 makes 9 to 11 and 0-2-5 makes 12 to 14. The first of each trio is the side
  // shared with the middle triangle, hence 6, 9 and 12 around it.
  EXPECT_EQ(pieces[0], (std::array<std::uint32_t, 3>{0, 6, 12}));
  EXPECT_EQ(pieces[3], (std::array<std::uint32_t, 3>{6, 9, 12}));
}

TEST(MeshSubdivision, RefusesMarksOfTheWrongCount) {
  const auto mesh = makeMesh(kQuad, {{0, 1, 2}, {2, 1, 3}});
  testing::internal::CaptureStdout();
  qzMeshProcessing::PartialMeshSubdivision(*mesh, {true}, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PartialMeshSubdivision: 1 marks for 2 triangles\n");
  EXPECT_EQ(trianglesOf(*mesh).size(), 2u);
}

TEST(DualProjection, RefusesTargetsOfTheWrongCount) {
  const auto mesh = makeMesh(kQuad, {{0, 1, 2}, {2, 1, 3}});
  // The target lies far from the quad, so a projection that went ahead in spite of the wrong count
  // would show in the positions.
  const std::vector<tVector3f> one(1, tVector3f(9, 9, 9)), two(2, tVector3f(0, 0, 1));
  const struct {
    const std::vector<tVector3f>* targets;
    const std::vector<tVector3f>* normals;
  } cases[] = {{&one, nullptr}, {&one, &two}, {&two, &one}};
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    if (c.normals) qzMeshProcessing::DualProjection(*mesh, *c.targets, *c.normals);
    else qzMeshProcessing::DualProjection(*mesh, *c.targets);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DualProjection: 1 targets for 2 triangles\n");
    for (int v = 0; v < 4; ++v) EXPECT_EQ(mesh->getVertexBuffer()->Position3(v), kQuad[std::size_t(v)]);
  }
}

TEST(DualProjection, PlanesPullAFlatGridOntoItsTargets) {
  tSoup grid = flatGrid(3);
  // Heights of 0, 0.25 and 0.5 by vertex index, so that the grid starts uneven and the flattening
  // has something to do.
  for (std::size_t v = 0; v < grid.positions.size(); ++v) grid.positions[v][2] = 0.25f * float(v % 3);
  const auto mesh = makeMesh(grid.positions, grid.triangles);
  std::vector<tVector3f> targets, normals(grid.triangles.size(), tVector3f(0, 0, 1));
  for (const auto& t : grid.triangles) {
    tVector3f c = (grid.positions[t[0]] + grid.positions[t[1]] + grid.positions[t[2]]) / 3.0f;
    // The centroid dropped to z = 0 and the normal (0, 0, 1) together describe the plane z = 0 for
    // every triangle.
    c[2] = 0.0f;
    targets.push_back(c);
  }
  qzMeshProcessing::DualProjection(*mesh, targets, normals);
  // The expected place of a vertex is the mean of the targets of the triangles around it, found
  // here by a plain search. It needs each vertex to be in some triangle, as the mean divides by
  // the count.
  for (std::uint32_t v = 0; v < grid.positions.size(); ++v) {
    tVector3f mean(0, 0, 0);
    int count = 0;
    for (std::size_t t = 0; t < grid.triangles.size(); ++t)
      for (const std::uint32_t c : grid.triangles[t])
        if (c == v) {
          mean += targets[t];
          ++count;
        }
    mean = mean * (1.0f / float(count));
    const tVector3f p = mesh->getVertexBuffer()->Position3(int(v));
    EXPECT_NEAR(p[0], mean[0], 1e-5f);
    EXPECT_NEAR(p[1], mean[1], 1e-5f);
    EXPECT_NEAR(p[2], 0.0f, 1e-6f);
  }
}

TEST(DualProjection, UnusedVertexAndZeroNormalsKeepTheirPositions) {
  const std::vector<tVector3f> positions{tVector3f(0, 0, 1), tVector3f(1, 0, 1), tVector3f(0, 1, 1),
                                         tVector3f(5, 5, 5)};
  const auto mesh = makeMesh(positions, {{0, 1, 2}});
  // The target is one unit below the triangle, so any pull would be visible. Vertex 3 has no
  // triangle to average over, and a zero normal gives no direction to move in; neither may lead to
  // a division by zero.
  qzMeshProcessing::DualProjection(*mesh, {tVector3f(0, 0, 0)}, {tVector3f(0, 0, 0)});
  for (int v = 0; v < 4; ++v) {
    const tVector3f p = mesh->getVertexBuffer()->Position3(v);
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
    EXPECT_EQ(p, positions[std::size_t(v)]);
  }
}

TEST(DualProjection, CentroidTargetsLeaveATetrahedronInPlace) {
  const std::vector<tVector3f> positions{tVector3f(0, 0, 0), tVector3f(1, 0, 0), tVector3f(0, 1, 0),
                                         tVector3f(0.2f, 0.3f, 1)};
  // Each face leaves out one vertex, which makes the four centroid equations solvable in one way:
  // a vertex is the sum of all targets minus three times the target of the opposite face. For z of
  // vertex 3 that is 1 - 3 * 0 = 1.
  const tTriangles triangles{{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
  const auto mesh = makeMesh(positions, triangles);
  std::vector<tVector3f> targets;
  for (const auto& t : triangles)
    targets.push_back((positions[t[0]] + positions[t[1]] + positions[t[2]]) / 3.0f);
  testing::internal::CaptureStdout();
  qzMeshProcessing::DualProjection(*mesh, targets);
  // The solver's own count line comes between.
  const std::string output = testing::internal::GetCapturedStdout();
  // The first 13 characters are the whole first line with its line break.
  EXPECT_EQ(output.substr(0, 13), "matrix built\n");
  EXPECT_TRUE(output.ends_with("\ninit done, solving\ndone\n")) << output;
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(mesh->getVertexBuffer()->Position3(v)[k], positions[std::size_t(v)][k], 1e-5f);
}

TEST(DualProjection, SingularSystemLeavesPositions) {
  // Two triangles over four vertices cannot fix them all.
  const auto mesh = makeMesh(kQuad, {{0, 1, 2}, {2, 1, 3}});
  testing::internal::CaptureStdout();
  qzMeshProcessing::DualProjection(*mesh, {tVector3f(9, 9, 9), tVector3f(9, 9, 9)});
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(output.substr(0, 13), "matrix built\n");
  // The missing line shows that the solve was given up after the matrix was built, while the
  // closing line is still printed.
  EXPECT_EQ(output.find("init done"), std::string::npos);
  EXPECT_TRUE(output.ends_with("done\n"));
  EXPECT_EQ(mesh->getVertexBuffer()->Position3(0), kQuad[0]);
}

} // namespace
