#include "SurfaceTestSupport.h"

#include <qzMeshLib/qzAPSSSurface.h>
#include <qzMeshLib/qzRegularGridSurfaceMesher.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using tVector = Wm4::Vector3<float>;
using meshtest::FieldSurface;

using tMesh = meshtest::MeshOutput;

tMesh mesh(const qzPointSetSurface& surface, unsigned depth) {
  qzRegularGridSurfaceMesher mesher(&surface);
  mesher.setDepth(depth);
  return meshtest::runMesher(mesher);
}

/// The corners of [-1, 1]^3 (size 0): the grid is that cube, centre 0.
std::vector<tVector> cubeCorners() {
  std::vector<tVector> corners;
  for (int k = 0; k < 8; ++k) corners.push_back(tVector(k & 1 ? 1.f : -1.f, k & 2 ? 1.f : -1.f, k & 4 ? 1.f : -1.f));
  return corners;
}

// Depth 0 and 1 both give 2 cells per axis, 11 and 10 both 1024: a small
// sphere seeded by a point on it meshes alike at each pair and not at the
// next depth.
TEST(RegularGridSurfaceMesherTest, DepthIsClampedWhenUsed) {
  std::vector<tVector> points = cubeCorners();
  points.push_back(tVector(0.3f, 0.0f, 0.0f));
  const auto query = meshtest::plainQuery(points, true);
  const tVector centre(0.3f, 0.0f, 0.0123f);
  const FieldSurface small(query.get(), [&](const tVector& p) { return (p - centre).Length() - 0.0123f; });
  const tMesh ten = mesh(small, 10), eleven = mesh(small, 11), nine = mesh(small, 9);
  EXPECT_FALSE(ten.indices.empty());
  EXPECT_EQ(eleven.vertices, ten.vertices);
  EXPECT_EQ(eleven.indices, ten.indices);
  EXPECT_NE(nine.vertices.size(), ten.vertices.size());

  const FieldSurface large(query.get(), [](const tVector& p) { return (p - tVector(0.3f, 0, 0)).Length() - 0.6f; });
  const tMesh zero = mesh(large, 0), one = mesh(large, 1);
  EXPECT_FALSE(one.indices.empty());
  EXPECT_EQ(zero.vertices, one.vertices);
  EXPECT_EQ(zero.indices, one.indices);
  // Two cells per axis: every vertex lies on lattice lines -1, 0, 1 on two axes.
  for (const tVector& v : one.vertices) {
    int onLattice = 0;
    for (int a = 0; a < 3; ++a) onLattice += v[a] == std::round(v[a]);
    EXPECT_GE(onLattice, 2);
  }
}

TEST(RegularGridSurfaceMesherTest, DegeneratePointSets) {
  const FieldSurface::tField plane = [](const tVector& p) { return p[2] - 0.1f; };
  const auto empty = meshtest::plainQuery({}, true);
  // Positive everywhere; no point in the last layer of cells (there the
  // upper corners fall on the lower ones and read as not positive).
  const auto inner =
      meshtest::plainQuery({tVector(-1, -1, -1), tVector(0, 0, 0), tVector(0.5f, 0.5f, 0.5f)}, true, 0.3f);
  const FieldSurface surfaces[] = {FieldSurface(empty.get(), plane),
                                   FieldSurface(inner.get(), [](const tVector&) { return 1.0f; })};
  for (const FieldSurface& surface : surfaces) {
    SCOPED_TRACE(&surface - surfaces);
    const tMesh result = mesh(surface, 4);
    EXPECT_TRUE(result.vertices.empty());
    EXPECT_TRUE(result.indices.empty());
    EXPECT_EQ(result.console.find("iteration :"), std::string::npos);
  }

  // One point of size 0: the grid has side 0, every cell coordinate is not
  // a number before the clamp and goes to the last cell, whose corners all
  // stand at the point.
  const auto single = meshtest::plainQuery({tVector(0.2f, 0.3f, 0.4f)}, true);
  const tMesh result = mesh(FieldSurface(single.get(), plane), 4);
  for (const tVector& v : result.vertices) EXPECT_EQ(v, tVector(0.2f, 0.3f, 0.4f));
}

// The plane z = 0.1 (positive below) through an 8-cell grid on [-1, 1]^3,
// read from a buffer without point sizes; the centres of cells beyond
// x = 0.3 answer `special`. The layer of cells at z = 0.1 is 8 x 8 cells of
// two triangles. An infinite centre keeps the cell and stops the growth
// there, NaN does not stop it.
TEST(RegularGridSurfaceMesherTest, InfiniteCentresStopTheGrowth) {
  const std::vector<tVector> points = {{-1, -1, -1}, {1, 1, 1}, {-0.9f, -0.9f, 0.1f}};
  const auto query = meshtest::plainQuery(points, false);
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, std::size_t> cases[] = {
      {inf, 6 * 8}, {-inf, 6 * 8}, {std::numeric_limits<float>::quiet_NaN(), 8 * 8}};
  for (const auto& [special, cells] : cases) {
    const FieldSurface surface(query.get(), [special = special](const tVector& p) {
      bool centre = true;
      for (int a = 0; a < 3; ++a) {
        const float u = (p[a] + 1.0f) / 0.25f;
        centre = centre && std::fabs(u - std::floor(u) - 0.5f) < 1e-4f;
      }
      return centre && p[0] > 0.3f ? special : 0.1f - p[2];
    });
    const tMesh result = mesh(surface, 3);
    EXPECT_EQ(result.indices.size(), 3 * 2 * cells) << special;
    EXPECT_NE(result.console.find("iteration :0\n"), std::string::npos);
    EXPECT_NE(result.console.find("searching precise surface position\ndone\n"), std::string::npos);
  }
}

// An APSS sphere of 20 000 points at depth 6: every vertex is within
// 1/2048 of a cell of a sign change along its edge, and every index names a
// vertex.
TEST(RegularGridSurfaceMesherTest, VerticesSitOnTheSignChange) {
  const auto query = meshtest::orientedQuery(meshtest::sphereCloud(20000, {0, 0, 0}, 1.0f), meshtest::radial);
  const qzAPSSSurface surface(query.get());
  const tMesh result = mesh(surface, 6);
  ASSERT_GT(result.indices.size(), 3000u);
  for (int index : result.indices) ASSERT_LT(std::size_t(index), result.vertices.size());

  const qz::qzVertexBuffer& points = *query->getVertices();
  tVector low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
  for (int i = 0; i < points.GetVertexQuantity(); ++i)
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], points.Position3(i)[a] - points.PSize1(i));
      high[a] = std::max(high[a], points.Position3(i)[a] + points.PSize1(i));
    }
  const tVector c = (low + high) * 0.5f;
  const float s = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  const float cell = s / 64.0f;
  for (const tVector& v : result.vertices) {
    // The edge runs along the axis on which v is off the lattice.
    int axis = 0;
    float off = -1.0f;
    for (int a = 0; a < 3; ++a) {
      const float u = (v[a] - c[a]) / cell + 32.0f;
      const float distance = std::fabs(u - std::round(u));
      if (distance > off) {
        off = distance;
        axis = a;
      }
    }
    tVector step(0, 0, 0);
    step[axis] = cell / 2048.0f * 1.01f;
    const float before = surface.computePotential(v - step), after = surface.computePotential(v + step);
    EXPECT_LE(before * after, 0.0f) << v[0] << " " << v[1] << " " << v[2];
  }
}

} // namespace
