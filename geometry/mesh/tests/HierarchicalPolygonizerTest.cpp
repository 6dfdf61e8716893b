#include "SurfaceTestSupport.h"

#include <qzMeshLib/qzAPSSSurface.h>
#include <qzMeshLib/qzHierarchicalPolygonizer.h>
#include <qzMeshLib/qzHierarchicalVoxelizer.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

using tVector = Wm4::Vector3<float>;
using tRecords = qzHierarchicalVoxelizerRecords;

class SphereMeshingTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    query = meshtest::orientedQuery(meshtest::sphereCloud(3000, {0, 0, 0}, 0.8f), meshtest::radial).release();
  }
  static void TearDownTestSuite() {
    delete query;
    query = nullptr;
  }
  static qzPointSetQuery* query;
};
qzPointSetQuery* SphereMeshingTest::query = nullptr;

TEST_F(SphereMeshingTest, UniformLevels) {
  const qzAPSSSurface surface(query);
  qzHierarchicalVoxelizer voxelizer(&surface);
  EXPECT_EQ(voxelizer.getMaxLevel(), 10u);
  EXPECT_EQ(voxelizer.getPointSetSurface(), &surface);
  const std::uint32_t expected[3][2] = {{1, 8}, {9, 27}, {73, 125}};
  for (std::uint32_t level = 0; level < 3; ++level) {
    voxelizer.setMaxLevel(level);
    voxelizer.computeVoxelization();
    EXPECT_EQ(voxelizer.getNoNodes(), expected[level][0]) << level;
    EXPECT_EQ(voxelizer.getNoVertices(), expected[level][1]) << level;
    for (std::uint32_t i = 0; i < voxelizer.getNoNodes(); ++i) {
      const tRecords::tNode& node = voxelizer.getNode(i);
      EXPECT_EQ(node.isLeaf(), node.level() == level);
    }
  }
  // The root's children in its corner words; its corners' vertices level 0.
  EXPECT_EQ(voxelizer.getNode(0).corners[3], 4u);
  EXPECT_EQ(voxelizer.getVertex(7).level, 0u);
  EXPECT_EQ(voxelizer.getVertex(8).level, 1u);
  EXPECT_EQ(voxelizer.getVertex(8).position, (voxelizer.getVertex(0).position + voxelizer.getVertex(7).position) * 0.5f);
}

TEST(HierarchicalVoxelizerTest, MarginAndEmptyPointSet) {
  std::mt19937 random(7);
  meshtest::Cloud cloud = meshtest::randomCloud(998, random, -0.9f, 0.9f);
  cloud.add({-1, -1, -1});
  cloud.add({1, 1, 1});
  const auto query = meshtest::orientedQuery(cloud, meshtest::radial);
  const qzAPSSSurface surface(query.get());
  qzHierarchicalVoxelizer voxelizer(&surface);
  voxelizer.setMaxLevel(0);
  voxelizer.computeVoxelization();
  const float margin = 4.0f / std::sqrt(3.14159265f * 500.0f / 12.0f);
  EXPECT_NEAR(margin, 0.3496f, 1e-4f);
  EXPECT_NEAR(voxelizer.getVertex(0).position[0], -1.0f - margin, 1e-5f);
  EXPECT_NEAR(voxelizer.getVertex(7).position[2], 1.0f + margin, 1e-5f);

  const auto empty = meshtest::plainQuery({}, true);
  const meshtest::FieldSurface nothing(empty.get(), [](const tVector&) { return 1.0f; });
  qzHierarchicalVoxelizer none(&nothing);
  none.computeVoxelization();
  EXPECT_EQ(none.getNoNodes(), 0u);
  EXPECT_EQ(none.getNoVertices(), 0u);
}

// With the defaults every leaf has level 5 to 10 and a leaf's face
// neighbour is a leaf within one level or a split node of its level whose
// children on that face are leaves one level down.
TEST_F(SphereMeshingTest, DefaultsBalanceTheLeaves) {
  const qzAPSSSurface surface(query);
  qzHierarchicalVoxelizer voxelizer(&surface);
  voxelizer.computeVoxelization(qzBBox::Make(-1.2f, -1.2f, -1.2f, 1.2f, 1.2f, 1.2f));
  const std::uint32_t rows[6][4] = {{1, 3, 5, 7}, {0, 2, 4, 6}, {2, 3, 6, 7}, {0, 1, 4, 5}, {4, 5, 6, 7}, {0, 1, 2, 3}};
  std::map<std::uint32_t, int> leaves;
  for (std::uint32_t i = 0; i < voxelizer.getNoNodes(); ++i) {
    const tRecords::tNode& node = voxelizer.getNode(i);
    if (!node.isLeaf()) continue;
    ++leaves[node.level()];
    for (std::uint32_t d = 0; d < 6; ++d) {
      const std::uint32_t g = node.neighbours[d];
      if (g == tRecords::kNone) continue;
      const tRecords::tNode& other = voxelizer.getNode(g);
      if (other.isLeaf()) {
        EXPECT_LE(std::abs(int(other.level()) - int(node.level())), 1);
        continue;
      }
      ASSERT_EQ(other.level(), node.level());
      for (std::uint32_t m = 0; m < 4; ++m) EXPECT_TRUE(voxelizer.getNode(other.corners[rows[d][m]]).isLeaf());
    }
  }
  EXPECT_GE(leaves.begin()->first, 5u);
  EXPECT_LE(leaves.rbegin()->first, 10u);
  EXPECT_GT(leaves.size(), 1u) << "the variance test refines somewhere";
}

using tMesh = meshtest::MeshOutput;

tMesh polygonize(const qzPointSetSurface& surface, std::uint32_t maxLevel) {
  qzHierarchicalPolygonizer polygonizer(&surface);
  polygonizer.setMaxLevel(maxLevel);
  // Through the base's virtual operation, as the meshers' callers use it.
  qzSurfacePolygonizer& base = polygonizer;
  return meshtest::runMesher(base);
}

// Every directed edge once and its reverse once: a closed, consistently
// turned mesh, no crack between cells of different levels.
TEST_F(SphereMeshingTest, SphereMeshIsCrackFree) {
  const qzAPSSSurface surface(query);
  const tMesh mesh = polygonize(surface, 6);
  ASSERT_GT(mesh.indices.size(), 3000u);
  std::map<std::pair<int, int>, int> directed;
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) ++directed[{mesh.indices[t + k], mesh.indices[t + (k + 1) % 3]}];
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
  }
  for (const tVector& v : mesh.vertices) EXPECT_NEAR(std::fabs(surface.computePotential(v)), 0.0f, 0.02f);
}

TEST_F(SphereMeshingTest, ConsoleLines) {
  const qzAPSSSurface surface(query);
  std::ostringstream expected;
  expected << "compute vertex neighbours\n";
  const tMesh full = polygonize(surface, 10);
  const std::size_t tetrahedrize = full.console.find("tetrahedrize voxels\n");
  ASSERT_NE(tetrahedrize, std::string::npos);
  std::istringstream lines(full.console.substr(0, tetrahedrize));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "compute vertex neighbours");
  for (int level = 0; level <= 10; ++level) {
    std::getline(lines, line);
    const std::string head = "level " + std::to_string(level) + " no. leaves: ";
    EXPECT_EQ(line.substr(0, head.size()), head);
    if (level < 5) EXPECT_EQ(line, head + "0");
  }
  EXPECT_FALSE(std::getline(lines, line));
  EXPECT_EQ(full.console.substr(tetrahedrize), "tetrahedrize voxels\ndone\n");

  EXPECT_EQ(polygonize(surface, 1).console,
            "compute vertex neighbours\nlevel 0 no. leaves: 0\nlevel 1 no. leaves: 8\ntetrahedrize voxels\ndone\n");
}

// Edges with an infinite end are cut by bisection. Ten halvings leave the
// vertex within 1/2048 of its edge of the field's step at x = 0.3 (cells of
// half the box, side about 4.9 with the margin of 8 points: edges below 8.5).
// Each such vertex costs exactly its ten evaluations: beside them the run
// evaluates only the 27 grid vertices and the 8 cell centres.
// An edge whose ends are -inf and 0 has its far end at the 0: the vertex
// ends there, never on the -inf side.
TEST(HierarchicalPolygonizerTest, InfiniteEndsAreBisected) {
  std::vector<tVector> points;
  for (int k = 0; k < 8; ++k) points.push_back(tVector(k & 1 ? 1.f : -1.f, k & 2 ? 1.f : -1.f, k & 4 ? 1.f : -1.f));
  const auto query = meshtest::plainQuery(points, true);
  const float inf = std::numeric_limits<float>::infinity();
  const meshtest::FieldSurface step(query.get(), [inf](const tVector& p) { return p[0] < 0.3f ? -1.0f : inf; });
  const tMesh cut = polygonize(step, 1);
  ASSERT_FALSE(cut.vertices.empty());
  for (const tVector& v : cut.vertices) EXPECT_NEAR(v[0], 0.3f, 8.5f / 2048.0f);
  EXPECT_EQ(step.mEvaluations, 27u + 8u + 10u * unsigned(cut.vertices.size()));

  const meshtest::FieldSurface zero(query.get(), [inf](const tVector& p) { return p[0] < 0.3f ? -inf : 0.0f; });
  const tMesh ends = polygonize(zero, 1);
  ASSERT_FALSE(ends.vertices.empty());
  for (const tVector& v : ends.vertices) EXPECT_GE(v[0], 0.3f);
}

} // namespace
