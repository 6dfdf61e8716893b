#include "HullTestSupport.h"

#include <qzSceneGraph/qzGenericHull.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

using namespace qz;
using qztest::tVecD;
using qztest::tVecF;

namespace {

double distance(const tVecF& a, const tVecF& b) {
  return tVecD(double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]).Length();
}

// The most triangles any vertex of the mesh belongs to.
int mostTrianglesPerVertex(const qzTriMesh& mesh) {
  std::map<int, int> count;
  int most = 0;
  for (int i : qztest::indicesOf(mesh)) most = std::max(most, ++count[i]);
  return most;
}

std::string simplify(qzTriMesh& mesh, const tVecF& centre) {
  testing::internal::CaptureStdout();
  qzGenericHull::SimplifyHull(&mesh, centre);
  return testing::internal::GetCapturedStdout();
}

TEST(HullSimplifierTest, SphereHullShrinksConservativelyAndItsRefitEnclosesTheSphere) {
  const tVecF c(0.5f, -1.0f, 2.0f);
  const tVecD cd(c[0], c[1], c[2]);
  struct Case {
    const char* name;
    qztest::tScene scene;
    std::size_t resolution, block;
  };
  const Case cases[] = {
      {"sphere around the centre", qztest::sphereScene(cd, 3.0), 64, 2},
      {"sphere off the centre", qztest::sphereScene(cd + tVecD(0.8, -0.4, 0.3), 3.0), 40, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<tDepthView> views = qztest::depthCube(c, k.resolution, k.scene);
    tConeHull cone;
    cone.mRadius = 20.0f;
    tVecF lo, hi;
    const qzPointer<qzTriMesh> input = qzGenericHull::ComputeHullFromDepthCubeMap(views, k.block, cone, 0.0f, lo, hi);
    ASSERT_TRUE(input);
    const std::vector<tVecF> before = qztest::positionsOf(*input);
    const std::vector<int> beforeIndices = qztest::indicesOf(*input);
    ASSERT_GT(input->GetTriangleQuantity(), 5000);

    const qzPointer<qzTriMesh> mesh = qzGenericHull::ComputeHullFromDepthCubeMap(views, k.block, cone, 0.0f, lo, hi);
    const std::string out = simplify(*mesh, c);
    EXPECT_EQ(out.rfind("cam : ", 0), 0u) << out.substr(0, 200);
    EXPECT_NE(out.find("\nextent: "), std::string::npos);
    EXPECT_NE(out.find("begin init\nend init\n"), std::string::npos);
    EXPECT_EQ(out.find("error"), std::string::npos);

    // A hull that encloses a sphere pays for the height of its vertices
    // above the facets they replace: the tolerance stops the collapses a
    // little above the target (2238 and 2200 triangles), as it does for any
    // curved input, well below the input's 12,288.
    EXPECT_LT(mesh->GetTriangleQuantity(), input->GetTriangleQuantity() / 4);
    EXPECT_EQ(out.find("edge tree emptied"), std::string::npos);
    EXPECT_LT(mostTrianglesPerVertex(*mesh), 16);
    EXPECT_EQ(qztest::closedProblem(*mesh), "");
    EXPECT_EQ(qztest::trianglesFacing(*mesh, c), 0);
    const std::vector<tVecF> after = qztest::positionsOf(*mesh);
    const std::vector<int> afterIndices = qztest::indicesOf(*mesh);
    for (const tVecF& p : after)
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::isfinite(p[i]));
    // Conservative on its own: no volume is lost seen from the centre (it
    // was 0.2 % and 0.3 % while the triangles along a collapsed edge were
    // left out of the test), and no ray from the centre leaves the result
    // before the input, at every 17th input vertex and at random directions.
    EXPECT_GE(qztest::volumeFrom(after, afterIndices, cd), qztest::volumeFrom(before, beforeIndices, cd));
    EXPECT_LE(qztest::volumeFrom(after, afterIndices, cd), 1.01 * qztest::volumeFrom(before, beforeIndices, cd));
    std::vector<tVecD> rays;
    for (std::size_t v = 0; v + 1 < before.size(); v += 17)
      rays.push_back(tVecD(before[v][0] - cd[0], before[v][1] - cd[1], before[v][2] - cd[2]));
    std::mt19937 random(3);
    std::normal_distribution<double> normal;
    for (int i = 0; i < 300; ++i) rays.push_back(tVecD(normal(random), normal(random), normal(random)));
    for (tVecD& d : rays) {
      d.Normalize();
      ASSERT_GE(qztest::exitDistance(after, afterIndices, cd, d), qztest::exitDistance(before, beforeIndices, cd, d) * (1 - 1e-9));
    }
    // The colours of the surviving vertices come along.
    EXPECT_TRUE(mesh->getVertexBuffer()->GetAttributes().HasColor(0));

    // The same input gives the same bytes.
    const qzPointer<qzTriMesh> again = qzGenericHull::ComputeHullFromDepthCubeMap(views, k.block, cone, 0.0f, lo, hi);
    simplify(*again, c);
    const qzVertexBuffer &a = *mesh->getVertexBuffer(), &b = *again->getVertexBuffer();
    ASSERT_EQ(a.GetChannelQuantityByte(), b.GetChannelQuantityByte());
    EXPECT_EQ(std::memcmp(a.getDataByte(), b.getDataByte(), std::size_t(a.GetChannelQuantityByte())), 0);
    EXPECT_EQ(qztest::indicesOf(*again), afterIndices);

    // The re-fit to the maps moves the corners out to the sphere (never in,
    // but by the clamp to the box), and rays still leave no earlier than
    // from the input, up to the spacing of the re-fit's million samples.
    qzGenericHull::ProjectMeshOntoDepthMap(views, cone, mesh.get(), lo, hi, 0.0f);
    const std::vector<tVecF> refit = qztest::positionsOf(*mesh);
    for (std::size_t v = 0; v < refit.size(); ++v) {
      tVecF clamped = after[v];
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(std::isfinite(refit[v][i]));
        clamped[i] = std::clamp(clamped[i], lo[i], hi[i]);
      }
      EXPECT_GE(distance(refit[v], c), distance(clamped, c) - 1e-5) << "vertex " << v;
    }
    for (const tVecD& d : rays) {
      const double was = qztest::exitDistance(before, beforeIndices, cd, d);
      ASSERT_GE(qztest::exitDistance(refit, afterIndices, cd, d), was * (1 - 1e-3));
    }
  }
}

TEST(HullSimplifierTest, SmallMeshesAreOnlyCompacted) {
  // A tetrahedron around the origin, an unreferenced vertex (2), a
  // triangle with a repeated corner and one with a corner that is no vertex.
  const std::vector<tVecF> p = {tVecF(1, 1, 1), tVecF(-1, -1, 1), tVecF(9, 9, 9), tVecF(-1, 1, -1), tVecF(1, -1, -1)};
  const qzPointer<qzTriMesh> mesh = qztest::meshOf(p, {0, 1, 4, 0, 4, 3, 0, 3, 1, 1, 3, 4, 0, 0, 1, 0, 1, 77}, true);
  const std::string out = simplify(*mesh, tVecF(0, 0, 0));
  EXPECT_EQ(out.find("edge tree emptied"), std::string::npos);
  EXPECT_EQ(qztest::indicesOf(*mesh), (std::vector<int>{0, 1, 3, 0, 3, 2, 0, 2, 1, 1, 2, 3}));
  const qzVertexBuffer& vb = *mesh->getVertexBuffer();
  ASSERT_EQ(vb.GetVertexQuantity(), 4);
  const int kept[4] = {0, 1, 3, 4};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(vb.Position3(v), p[std::size_t(kept[v])]);
    EXPECT_EQ(vb.Color3(0, v), Wm4::ColorRGB(float(kept[v]), 0.0f, 1.0f));
  }
  EXPECT_EQ(mesh->getIndexBuffer()->GetIndexType(), qzIndexBuffer::IBT_32);
}

TEST(HullSimplifierTest, OpenCapWithACollapsedBorderEdgeStaysFinite) {
  // A spherical cap seen from the origin: a 41 x 41 grid over the
  // directions around +Z, with one border corner doubled and the two joined
  // by a flat border triangle (a border edge without length).
  const int n = 41;
  std::vector<tVecF> p;
  std::vector<int> indices;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      tVecF d(-0.6f + 1.2f * float(j) / float(n - 1), -0.6f + 1.2f * float(i) / float(n - 1), 1.0f);
      d.Normalize();
      p.push_back(d * 2.0f);
    }
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j) {
      const int ll = i * n + j, lr = ll + 1, ul = ll + n, ur = ul + 1;
      indices.insert(indices.end(), {ll, lr, ur, ll, ur, ul});
    }
  p.push_back(p[0]);
  indices.insert(indices.end(), {0, int(p.size()) - 1, 1});
  const qzPointer<qzTriMesh> mesh = qztest::meshOf(p, indices, true);
  const std::string out = simplify(*mesh, tVecF(0, 0, 0));
  EXPECT_LT(mesh->GetTriangleQuantity(), int(indices.size() / 3));
  EXPECT_LE(mesh->GetTriangleQuantity(), 1500);
  EXPECT_LT(mostTrianglesPerVertex(*mesh), 16);
  EXPECT_EQ(qztest::trianglesFacing(*mesh, tVecF(0, 0, 0)), 0);
  for (const tVecF& q : qztest::positionsOf(*mesh))
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::isfinite(q[i])) << out.substr(0, 300);

  // A vertex that is not a number is never merged, and spreads to no other.
  p[std::size_t(n + 1)] = tVecF(std::nanf(""), 0.0f, 0.0f);
  const qzPointer<qzTriMesh> broken = qztest::meshOf(p, indices, true);
  simplify(*broken, tVecF(0, 0, 0));
  EXPECT_LT(broken->GetTriangleQuantity(), int(indices.size() / 3));
  int notFinite = 0;
  for (const tVecF& q : qztest::positionsOf(*broken)) notFinite += !std::isfinite(q[0] + q[1] + q[2]);
  EXPECT_EQ(notFinite, 1);
}

} // namespace

namespace {

TEST(HullSimplifierTest, AQueueThatRunsDryIsReportedOnce) {
  // 1501 flat triangles over one edge: its collapse costs nothing and
  // removes no counted triangle, and then no edge is left.
  std::vector<int> indices;
  for (int t = 0; t < 1501; ++t) indices.insert(indices.end(), {0, 0, 1});
  const qzPointer<qzTriMesh> mesh = qztest::meshOf({tVecF(1, 0, 0), tVecF(0, 1, 0)}, indices);
  const std::string out = simplify(*mesh, tVecF(0, 0, 0));
  const std::size_t first = out.find("edge tree emptied\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("edge tree emptied", first + 1), std::string::npos);
  EXPECT_EQ(mesh->GetTriangleQuantity(), 0);
  EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 0);
}

} // namespace

namespace {

TEST(HullSimplifierTest, BoxHullsNeverFoldTowardTheCentre) {
  // The walls of a box, flat to the queue, collapse in long runs: each
  // collapse moves the corners of triangles around neighbouring edges, whose
  // queued costs were worked out before; taking such a cost unchecked let
  // triangles turn to face the centre.
  struct Case {
    const char* name;
    qztest::tScene scene;
    tVecF centre;
  };
  const tVecD lo(-1, -2, -1.5), hi(2, 1, 1);
  const Case cases[] = {
      {"box with a hole", qztest::boxScene(lo, hi, 0.4), tVecF(0.3f, -0.5f, 0.2f)},
      {"box seen from near a corner", qztest::boxScene(lo, hi), tVecF(1.5f, 0.5f, 0.6f)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<tDepthView> views = qztest::depthCube(k.centre, 48, k.scene);
    tConeHull cone;
    cone.mRadius = 5.0f;
    tVecF boxMin, boxMax;
    const qzPointer<qzTriMesh> mesh = qzGenericHull::ComputeHullFromDepthCubeMap(views, 1, cone, 0.0f, boxMin, boxMax);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(qztest::trianglesFacing(*mesh, k.centre), 0);
    const tVecD cd(k.centre[0], k.centre[1], k.centre[2]);
    const double volume = qztest::volumeFrom(qztest::positionsOf(*mesh), qztest::indicesOf(*mesh), cd);
    simplify(*mesh, k.centre);
    EXPECT_LE(mesh->GetTriangleQuantity(), 1500);
    EXPECT_EQ(qztest::closedProblem(*mesh), "");
    EXPECT_EQ(qztest::trianglesFacing(*mesh, k.centre), 0);
    // The walls stay where they were: a merged vertex raised off a wall to
    // clear the planes of a neighbouring one pays for the height in its
    // cost (it was weighed as if left in place, and such vertices grew the
    // box's hull thousands of times over).
    const double after = qztest::volumeFrom(qztest::positionsOf(*mesh), qztest::indicesOf(*mesh), cd);
    EXPECT_GE(after, volume);
    EXPECT_LE(after, 1.001 * volume);
  }
}

} // namespace
