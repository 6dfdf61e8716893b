/*
 * Runs CollapseThinTriangles, FlipEdges and Filter on small hand-made meshes and checks the
 * triangles that come back. Each test builds a mesh from positions and index triples, lets one
 * pass work on it in place, and reads the result through trianglesOf. Most expected lists spell
 * out the corner order, so the right surface with other numbering or turned-over triangles fails.
 */
#include "MeshProcessingTestMeshes.h"

#include <qzMeshLib/qzMeshProcessing.h>

#include <qzSceneGraph/qzGeometry.h>

#include <gtest/gtest.h>

#include <string>

using namespace meshtest;

namespace {

// A regular octahedron (4 triangles a vertex) with +x and +y moved almost
// onto their midpoint.
tSoup octahedronWithShortEdge(std::uint32_t& kept, std::uint32_t& moved) {
  tSoup soup;
  soup.positions = {tVector3f(1, 0, 0), tVector3f(-1, 0, 0), tVector3f(0, 1, 0),
                    tVector3f(0, -1, 0), tVector3f(0, 0, 1), tVector3f(0, 0, -1)};
  // Side 0-2 is shared by {0, 2, 4} and {2, 0, 5}, so 4 and 5 are the corners opposite it. Each
  // has 4 triangles and keeps 3 after the collapse.
  soup.triangles = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  kept = 0;
  moved = 2;
  const tVector3f middle(0.5f, 0.5f, 0.0f);
  // Shrinking the offsets leaves the midpoint in place: +x goes to (0.5025, 0.4975, 0) and +y to
  // (0.4975, 0.5025, 0), about 0.007 apart.
  for (const std::uint32_t v : {kept, moved}) soup.positions[v] = middle + (soup.positions[v] - middle) * 0.005f;
  return soup;
}

TEST(ThinTriangles, CollapsesTheShortSideOfAThinPair) {
  std::uint32_t kept = 0, moved = 0;
  const tSoup soup = octahedronWithShortEdge(kept, moved);
  const auto mesh = makeMesh(soup.positions, soup.triangles, withNormalsAndColour());
  qzMeshProcessing::CollapseThinTriangles(*mesh);
  const tTriangles result = trianglesOf(*mesh);
  EXPECT_EQ(result.size(), soup.triangles.size() - 2);
  EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), int(soup.positions.size()) - 1);
  EXPECT_TRUE(isClosedManifold(result));
  EXPECT_FALSE(mesh->getVertexBuffer()->GetAttributes().HasNormal());
  // The survivor (vertex 0) sits at the midpoint, marked blue; vertex 2 is gone.
  const tVector3f middle = (soup.positions[kept] + soup.positions[moved]) * 0.5f;
  EXPECT_EQ(mesh->getVertexBuffer()->Position3(int(kept)), middle);
  // With vertex 2 gone, 3, 4 and 5 move down to 2, 3 and 4. So {2, 1, 4}, whose corner 2 merges
  // into 0, becomes {0, 1, 3}; the six survivors keep their input order.
  EXPECT_EQ(result, (tTriangles{{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {1, 0, 4}, {2, 1, 4}, {0, 2, 4}}));
  EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, int(kept)), Wm4::ColorRGB(0.2f, 0.2f, 1.0f));
}

TEST(ThinTriangles, LeavesWhatMayNotCollapse) {
  const struct {
    const char* name;
    std::vector<tVector3f> positions;
    tTriangles triangles;
    std::size_t remaining;
    std::string output;
  } cases[] = {
      // Every vertex of a tetrahedron has 3 triangles.
      {"opposite vertices of 3 triangles",
       {tVector3f(0, 0, 0), tVector3f(0.01f, 0, 0), tVector3f(0, 1, 0), tVector3f(0, 0, 1)},
       {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}, 4, ""},
      {"sides of one triangle", {tVector3f(0, 0, 0), tVector3f(0.01f, 0, 0), tVector3f(0, 1, 0)}, {{0, 1, 2}}, 1, ""},
      // The degenerate triangle is reported, then dropped with the rebuild.
      {"degenerate input", {tVector3f(0, 0, 0), tVector3f(1, 0, 0), tVector3f(0, 1, 0), tVector3f(3, 0, 0)},
       {{0, 1, 2}, {3, 3, 0}}, 1,
       "error starting mesh\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = makeMesh(c.positions, c.triangles);
    // Capture starts once the mesh is built, so the compared text comes from the pass alone. It
    // must be fetched in each round, as a second capture cannot start while one is running.
    testing::internal::CaptureStdout();
    qzMeshProcessing::CollapseThinTriangles(*mesh);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(trianglesOf(*mesh).size(), c.remaining);
  }
}

TEST(ThinTriangles, FoldedPairIsReportedAndSkipped) {
  // The second triangle of side 0-1 repeats an end: no opposite corner.
  const auto mesh = makeMesh({tVector3f(0, 0, 0), tVector3f(1, 0, 0), tVector3f(0, 1, 0)}, {{0, 1, 2}, {1, 0, 0}});
  testing::internal::CaptureStdout();
  qzMeshProcessing::CollapseThinTriangles(*mesh);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error starting mesh\nerror kj\n");
  EXPECT_EQ(trianglesOf(*mesh), (tTriangles{{0, 1, 2}}));
}

TEST(EdgeFlips, FlipsASliverKeepingOrientation) {
  // x = 0, y = 1 on the shared side; a0 = 2 almost on it, a1 = 3 below.
  const std::vector<tVector3f> positions{tVector3f(0, 0, 0), tVector3f(2, 0, 0), tVector3f(1, 0.05f, 0),
                                         tVector3f(1, -1, 0)};
  const auto mesh = geometryOf(positions, {{2, 0, 1}, {1, 0, 3}}, withNormalsAndColour());
  qzMeshProcessing::FlipEdges(mesh.get());
  const tTriangles flipped = trianglesOf(*mesh);
  // Side 0-1 gives way to side 2-3. The areas go from 0.05 and 1 to 0.525 each, so the total stays
  // 1.05.
  EXPECT_EQ(flipped, (tTriangles{{2, 0, 3}, {2, 3, 1}}));
  for (const auto& t : flipped) {
    // The z part is twice the signed area, 1.05 for both triangles here; corners written in the
    // wrong order would make it negative.
    const tVector3f n = (positions[t[1]] - positions[t[0]]).Cross(positions[t[2]] - positions[t[0]]);
    EXPECT_GT(n[2], 0.0f);
  }
  EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, 0), Wm4::ColorRGB(1, 0, 0));
  EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, 3), Wm4::ColorRGB(0, 1, 0));
}

TEST(EdgeFlips, LeavesExistingFlipsAndBoundariesAlone) {
  const struct {
    std::vector<tVector3f> positions;
    // Both the input and the expected output: a case passes only if no triangle is changed or
    // dropped, the folded {1, 0, 0} included.
    tTriangles triangles;
  } cases[] = {
      // Every flip of a tetrahedron's edge exists already.
      {{tVector3f(0, 0, 0), tVector3f(1, 0, 0), tVector3f(0, 1, 0), tVector3f(0, 0, 1)},
       {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}},
      // Boundary sides only.
      {{tVector3f(0, 0, 0), tVector3f(2, 0, 0), tVector3f(1, 0.01f, 0)}, {{0, 1, 2}}},
      // Side 0-1 of a sliver whose other triangle is folded onto it: no
      // corner to flip to (the next triangle's corners are not one).
      {{tVector3f(0, 0, 0), tVector3f(2, 0, 0), tVector3f(1, 0.05f, 0), tVector3f(1, -1, 0), tVector3f(9, 0, 0),
        tVector3f(9, 1, 0)},
       {{2, 0, 1}, {1, 0, 0}, {3, 4, 5}}},
  };
  for (const auto& c : cases) {
    const auto mesh = geometryOf(c.positions, c.triangles);
    qzMeshProcessing::FlipEdges(mesh.get());
    EXPECT_EQ(trianglesOf(*mesh), c.triangles);
  }
}

TEST(MeshFilter, WithoutPassesKeepsTheLargestComponent) {
  const std::vector<tVector3f> positions{tVector3f(0, 0, 0), tVector3f(1, 0, 0), tVector3f(0, 1, 0),
                                         tVector3f(1, 1, 0), tVector3f(5, 0, 0), tVector3f(6, 0, 0),
                                         tVector3f(5, 1, 0)};
  // The single triangle comes first, so keeping the first component instead of the largest would
  // fail. The other two triangles share side 1-2 and form one component.
  const auto mesh = geometryOf(positions, {{4, 5, 6}, {0, 1, 2}, {2, 1, 3}});
  qzMeshProcessing::Filter(*mesh, true, 0);
  EXPECT_EQ(trianglesOf(*mesh), (tTriangles{{0, 1, 2}, {2, 1, 3}}));
  // Without passes the kept vertices must not move either.
  EXPECT_EQ(mesh->getVertexBuffer()->Position3(3), positions[3]);
}

} // namespace
