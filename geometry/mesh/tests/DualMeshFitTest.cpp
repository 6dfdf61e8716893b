#include "MeshProcessingTestMeshes.h"
#include "ProgressLog.h"
#include "SurfaceTestSupport.h"

#include <qzMeshLib/qzRIMLSSurface.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using tVector = Wm4::Vector3<float>;

/// Points every 1/12 over [-1, 1]^2 in z = 0, normals +z (the query keeps
/// positions already in [-1, 1]^3 as they are).
std::unique_ptr<qzPointSetQuery> planeOfPoints() {
  meshtest::Cloud cloud;
  for (int i = 0; i <= 24; ++i)
    for (int j = 0; j <= 24; ++j) cloud.add(tVector(-1.0f + float(i) / 12.0f, -1.0f + float(j) / 12.0f, 0.0f));
  return meshtest::orientedQuery(cloud, [](const tVector&) { return tVector(0, 0, 1); });
}

/// flatGrid(4) scaled into [-0.8, 0.8]^2, its inner vertices pushed
/// sideways, an unused vertex at the end and, with `bad`, a triangle naming
/// no vertex.
qz::qzPointer<qz::qzTriMesh> bentGrid(bool bad = false) {
  meshtest::tSoup soup = meshtest::flatGrid(4);
  for (tVector& p : soup.positions) {
    if (p[0] > 0 && p[0] < 4 && p[1] > 0 && p[1] < 4) p += tVector(0.2f * std::sin(3 * p[1]), 0.15f * std::cos(2 * p[0]), 0);
    p = p * 0.4f - tVector(0.8f, 0.8f, 0.0f);
  }
  soup.positions.emplace_back(0.9f, 0.9f, 0.9f);
  if (bad) soup.triangles.push_back({0, 1, 999});
  return meshtest::makeMesh(soup.positions, soup.triangles, meshtest::withNormalsAndColour());
}

std::vector<tVector> positionsOf(const qz::qzTriMesh& mesh) {
  std::vector<tVector> out;
  for (int i = 0; i < mesh.getVertexBuffer()->GetVertexQuantity(); ++i) out.push_back(mesh.getVertexBuffer()->Position3(i));
  return out;
}

/// A test surface of the abstract interface: the plane z = 0 whose
/// projection lands `lift` above the point (a projection that jumps).
class LiftedPlane : public qzPointSetSurface {
public:
  LiftedPlane(const qzPointSetQuery* points, float lift) : qzPointSetSurface(points), mLift(lift) {}
  float computePotential(const tVector& x) const override { return x[2]; }
  tVector computeGradient(const tVector&) const override { return tVector(0, 0, 1); }
  tVector projectOntoSurface(const tVector& x, const tVector*, unsigned) const override {
    return x + tVector(0, 0, mLift);
  }

private:
  float mLift;
};

/// A test surface without a gradient: projections stay where they are.
class SlopelessSurface : public qzPointSetSurface {
public:
  explicit SlopelessSurface(const qzPointSetQuery* points) : qzPointSetSurface(points) {}
  float computePotential(const tVector&) const override { return 0.0f; }
  tVector computeGradient(const tVector&) const override { return tVector(0, 0, 0); }
  tVector projectOntoSurface(const tVector& x, const tVector*, unsigned) const override { return x; }
};

} // namespace

TEST(DualMeshFit, MeshOnAPlaneOfPointsStaysInIt) {
  const auto points = planeOfPoints();
  const qzRIMLSSurface surface(points.get());
  const auto slid = bentGrid(true);
  const std::vector<tVector> before = positionsOf(*slid);
  meshtest::ProgressLog progress;
  qzRIMLSSurface watched(surface);
  watched.setProgressNotifier(&progress);
  watched.dualMeshOptimizeFit(slid.get(), false);
  const std::vector<tVector> after = positionsOf(*slid);
  for (std::size_t v = 0; v + 1 < after.size(); ++v) EXPECT_NEAR(after[v][2], 0.0f, 1e-4f) << "vertex " << v;
  EXPECT_EQ(after.back(), before.back()) << "a vertex of no triangle stays";
  EXPECT_EQ(progress.resets, 1);
  ASSERT_FALSE(progress.values.empty());
  EXPECT_DOUBLE_EQ(progress.values.front(), 0.0);
  EXPECT_DOUBLE_EQ(progress.values.back(), 1.0);

  // Without a notifier: the same positions.
  const auto quiet = bentGrid(true);
  surface.dualMeshOptimizeFit(quiet.get(), false);
  EXPECT_EQ(meshtest::bytesOf(*quiet->getVertexBuffer()), meshtest::bytesOf(*slid->getVertexBuffer()));

  // With the plane fit, A has one non-zero eigenvalue: each vertex goes to
  // the mean of its triangles' centres (the centroids of the fitted mesh,
  // lying on the plane) and takes the plane's normal.
  const auto solved = bentGrid(true);
  surface.dualMeshOptimizeFit(solved.get(), true);
  const meshtest::tTriangles triangles = meshtest::trianglesOf(*slid);
  std::vector<tVector> sums(after.size(), tVector(0, 0, 0));
  std::vector<int> counts(after.size(), 0);
  for (std::size_t t = 0; t + 1 < triangles.size(); ++t) {
    const tVector c = (after[triangles[t][0]] + after[triangles[t][1]] + after[triangles[t][2]]) / 3.0f;
    for (const std::uint32_t v : triangles[t]) {
      sums[v] += c;
      ++counts[v];
    }
  }
  const qz::qzVertexBuffer& fitted = *solved->getVertexBuffer();
  for (std::size_t v = 0; v + 1 < after.size(); ++v) {
    const tVector expected = sums[v] / float(counts[v]), p = fitted.Position3(int(v));
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[a], expected[a], 2e-4f) << "vertex " << v << " axis " << a;
    EXPECT_NEAR(std::fabs(fitted.Normal3(int(v))[2]), 1.0f, 1e-4f) << "vertex " << v;
  }
}

// A centre whose projection jumps further than ten mean edge lengths keeps
// its centroid; a nearer one is taken, and each pass lifts the mesh again.
TEST(DualMeshFit, FarProjectionsKeepTheirCentroid) {
  const auto points = planeOfPoints();
  struct Case {
    float lift, expectedHeight;
  };
  for (const Case c : {Case{100.0f, 0.0f}, Case{0.5f, 1.5f}}) {
    const LiftedPlane surface(points.get(), c.lift);
    const auto mesh = bentGrid();
    surface.dualMeshOptimizeFit(mesh.get(), false);
    const std::vector<tVector> after = positionsOf(*mesh);
    for (std::size_t v = 0; v + 1 < after.size(); ++v)
      EXPECT_NEAR(after[v][2], c.expectedHeight, 1e-5f) << "lift " << c.lift << " vertex " << v;
  }
}

// One triangle: progress stays finite (no 0 / 0).
TEST(DualMeshFit, OneTriangleReportsFiniteProgress) {
  const auto points = planeOfPoints();
  qzRIMLSSurface surface(points.get());
  meshtest::ProgressLog progress;
  surface.setProgressNotifier(&progress);
  const auto mesh = meshtest::makeMesh({{0, 0, 0.1f}, {0.5f, 0, 0.1f}, {0, 0.5f, 0.1f}}, {{0, 1, 2}});
  surface.dualMeshOptimizeFit(mesh.get(), true);
  ASSERT_FALSE(progress.values.empty());
  for (const double value : progress.values) EXPECT_TRUE(std::isfinite(value));
  for (const tVector& p : positionsOf(*mesh)) EXPECT_NEAR(p[2], 0.0f, 1e-4f);
}

// A triangle of three points on a line under a surface without gradient
// keeps a zero normal, so the plane fit's matrix is zero: its vertices go to
// the mean of the centres instead of dividing by a zero eigenvalue.
TEST(DualMeshFit, ZeroPlaneMatrixLeavesTheMeanOfTheCentres) {
  const auto points = planeOfPoints();
  const SlopelessSurface surface(points.get());
  const auto mesh = meshtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
  surface.dualMeshOptimizeFit(mesh.get(), true);
  for (const tVector& p : positionsOf(*mesh)) EXPECT_EQ(p, tVector(1, 0, 0));
}
