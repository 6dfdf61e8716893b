#include "HullTestSupport.h"
#include "LogCapture.h"

#include <qzSceneGraph/qzConvexHull.h>
#include <qzSceneGraph/qzGenericHull.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace qz;
using qztest::tVecD;
using qztest::tVecF;

namespace {

constexpr float kPi = 3.14159265358979f;

double distance(const tVecF& a, const tVecF& b) {
  return tVecD(double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]).Length();
}

struct HullCase {
  const char* name;
  qztest::tScene scene;
  bool convex;
  std::size_t resolution, block;
  float offset = 0.0f;
};

TEST(GenericHullTest, FullConeHullsAreClosedWithEveryTriangleAndSeam) {
  const tVecF c(1.0f, -2.0f, 0.5f);
  const tVecD cd(c[0], c[1], c[2]);
  const HullCase cases[] = {
      {"sphere around the centre", qztest::sphereScene(cd, 3.0), true, 16, 4},
      {"sphere off the centre", qztest::sphereScene(cd + tVecD(0.5, 0.3, -0.2), 3.0), true, 24, 3},
      {"box", qztest::boxScene(cd - tVecD(2, 1, 3), cd + tVecD(1, 2, 1.5)), true, 12, 2, 0.5f},
      {"box with a hole", qztest::boxScene(cd - tVecD(2, 2, 2), cd + tVecD(2, 2, 2), 0.8), false, 16, 2},
      {"one block a face", qztest::sphereScene(cd, 3.0), true, 8, 8},
  };
  for (const HullCase& hc : cases) {
    SCOPED_TRACE(hc.name);
    const std::vector<tDepthView> views = qztest::depthCube(c, hc.resolution, hc.scene);
    tConeHull cone;
    cone.mRadius = 10.0f;
    cone.mHalfAngle = kPi;
    tVecF lo, hi;
    const qzPointer<qzTriMesh> hull =
        qzGenericHull::ComputeHullFromDepthCubeMap(views, hc.block, cone, hc.offset, lo, hi);
    ASSERT_TRUE(hull);
    const std::size_t s = hc.resolution / hc.block, n = s - 1;
    EXPECT_EQ(hull->getVertexBuffer()->GetVertexQuantity(), int(6 * s * s + 1));
    EXPECT_EQ(hull->GetTriangleQuantity(), int(12 * n * n + 24 * n + 8));
    EXPECT_EQ(qztest::closedProblem(*hull), "");
    if (hc.convex) EXPECT_EQ(qztest::trianglesFacing(*hull, c), 0);
    // Every face vertex is a sample of the surface.
    const std::vector<tVecF> p = qztest::positionsOf(*hull);
    for (std::size_t v = 0; v + 1 < p.size(); ++v) {
      tVecD dir(double(p[v][0]) - c[0], double(p[v][1]) - c[1], double(p[v][2]) - c[2]);
      const double r = dir.Length();
      dir /= r;
      const double seen = std::min(hc.scene(cd, dir), 10.0) + hc.offset;
      ASSERT_NEAR(r, seen, 1e-3 * seen) << "vertex " << v;
    }
    if (hc.offset == 0.0f) continue;
    // The box of every sample, each wall seen square on, grown by the offset.
    const tVecF wallLo = c - tVecF(2, 1, 3), wallHi = c + tVecF(1, 2, 1.5f);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lo[k], wallLo[k] - 0.5f, 1e-4f);
      EXPECT_NEAR(hi[k], wallHi[k] + 0.5f, 1e-4f);
    }
  }
}

TEST(GenericHullTest, EmptyViewsGiveACubeSphereAndBlocksKeepTheFirstSample) {
  const tVecF c(0.0f, 0.0f, 0.0f);
  const std::vector<tDepthView> views =
      qztest::depthCube(c, 8, [](const tVecD&, const tVecD&) { return qztest::kNoHit; });
  tConeHull cone;
  cone.mRadius = 2.0f;
  cone.mHalfAngle = kPi;
  const float offset = 0.25f;
  tVecF lo, hi;
  const qzPointer<qzTriMesh> hull = qzGenericHull::ComputeHullFromDepthCubeMap(views, 4, cone, offset, lo, hi);
  ASSERT_TRUE(hull);
  const std::vector<tVecF> p = qztest::positionsOf(*hull);
  for (std::size_t v = 0; v + 1 < p.size(); ++v) EXPECT_NEAR(distance(p[v], c), 2.25, 1e-5) << "vertex " << v;
  EXPECT_EQ(qztest::closedProblem(*hull), "");
  // The apex sits just behind the centre, against the axis.
  EXPECT_EQ(p.back()[0], 0.0f);
  EXPECT_EQ(p.back()[1], 0.0f);
  EXPECT_NEAR(p.back()[2], -0.002f, 1e-9f);
  // All samples lie beyond the sphere, so each block keeps its first one
  // (column 0, row 0 of the block): on face 1 (+X), block (0, 0) is pixel
  // (0, 0), whose ray is (1, -0.875, -0.875).
  tVecD first(1.0, -0.875, -0.875);
  first.Normalize();
  const tVecF& v1 = p[4]; // face 1 starts at 1 * s * s
  EXPECT_NEAR(v1[0] / 2.25, first[0], 1e-5);
  EXPECT_NEAR(v1[1] / 2.25, first[1], 1e-5);
  // The box of the samples, grown by the offset: the samples come within
  // the pixel-centre directions of the sphere.
  for (int k = 0; k < 3; ++k) {
    EXPECT_LT(hi[k], 2.25f + 1e-5f);
    EXPECT_GT(hi[k], 2.0f);
    EXPECT_GT(lo[k], -2.25f - 1e-5f);
    EXPECT_LT(lo[k], -2.0f);
  }

  // One block a face: the eight corner triangles over six red vertices.
  const qzPointer<qzTriMesh> octahedron = qzGenericHull::ComputeHullFromDepthCubeMap(views, 8, cone, 0.0f, lo, hi);
  ASSERT_TRUE(octahedron);
  EXPECT_EQ(octahedron->GetTriangleQuantity(), 8);
  EXPECT_EQ(qztest::closedProblem(*octahedron), "");
  const qzVertexBuffer& vb = *octahedron->getVertexBuffer();
  for (int v = 0; v < 6; ++v) EXPECT_EQ(vb.Color3(0, v), Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(vb.Color3(0, 6), Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
}

TEST(GenericHullTest, VertexColoursMarkGridBordersAndCorners) {
  const std::vector<tDepthView> views = qztest::depthCube(tVecF(0, 0, 0), 8, qztest::sphereScene(tVecD(0, 0, 0), 1));
  tConeHull cone;
  cone.mRadius = 5.0f;
  tVecF lo, hi;
  const qzPointer<qzTriMesh> hull = qzGenericHull::ComputeHullFromDepthCubeMap(views, 2, cone, 0.0f, lo, hi);
  ASSERT_TRUE(hull);
  const qzVertexBuffer& vb = *hull->getVertexBuffer();
  int red = 0, blue = 0, grey = 0;
  for (int v = 0; v < vb.GetVertexQuantity(); ++v) {
    const Wm4::ColorRGB colour = vb.Color3(0, v);
    red += colour == Wm4::ColorRGB(1, 0, 0);
    blue += colour == Wm4::ColorRGB(0, 0, 1);
    grey += colour == Wm4::ColorRGB(0.5f, 0.5f, 0.5f);
  }
  // Grids of 4 x 4: 4 corners, 8 other border vertices, 4 inside, a face.
  EXPECT_EQ(red, 24);
  EXPECT_EQ(blue, 48);
  EXPECT_EQ(grey, 24 + 1);
  EXPECT_EQ(vb.Color3(0, 5), Wm4::ColorRGB(0.5f, 0.5f, 0.5f)); // row 1, column 1 of face 0
}

TEST(GenericHullTest, NarrowConeFoldsTheRestIntoAFanToTheApex) {
  const tVecF c(0, 0, 0);
  const std::vector<tDepthView> views = qztest::depthCube(c, 32, qztest::sphereScene(tVecD(0, 0, 0), 2.0));
  struct Case {
    tVecF axis;
    float halfAngle;
  };
  const Case cases[] = {{tVecF(0, 0, 1), 0.5f}, {tVecF(0.6f, 0.0f, 0.8f), 0.9f}, {tVecF(-1, 0, 0), 1.2f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "half angle " << k.halfAngle);
    tConeHull cone;
    cone.mAxis = k.axis;
    cone.mRadius = 5.0f;
    cone.mHalfAngle = k.halfAngle;
    tVecF lo, hi;
    const qzPointer<qzTriMesh> hull = qzGenericHull::ComputeHullFromDepthCubeMap(views, 2, cone, 0.0f, lo, hi);
    ASSERT_TRUE(hull);
    const std::vector<tVecF> p = qztest::positionsOf(*hull);
    const std::vector<int> indices = qztest::indicesOf(*hull);
    const int apex = int(p.size()) - 1;
    EXPECT_EQ(qztest::closedProblem(*hull), "");
    EXPECT_LT(hull->GetTriangleQuantity(), 12 * 15 * 15 + 24 * 15 + 8);
    bool fan = false;
    for (int i : indices) {
      fan = fan || i == apex;
      if (i == apex) continue;
      // Referenced vertices lie within the cone, the rim on its surface.
      const tVecF d = p[std::size_t(i)] - c;
      const float angle = std::acos(std::clamp(d.Dot(k.axis) / d.Length(), -1.0f, 1.0f));
      EXPECT_LE(angle, k.halfAngle + 1e-4f) << "vertex " << i;
    }
    EXPECT_TRUE(fan);
  }
}

TEST(GenericHullTest, BrokenDepthCubesAreRefused) {
  const tVecF c(0, 0, 0);
  const std::vector<tDepthView> good = qztest::depthCube(c, 16, qztest::sphereScene(tVecD(0, 0, 0), 1.0));
  struct Case {
    const char* name;
    std::function<void(std::vector<tDepthView>&)> spoil;
    std::uint64_t block;
    const char* why;
  };
  const Case cases[] = {
      {"five views", [](std::vector<tDepthView>& v) { v.pop_back(); }, 4, "fewer than six views"},
      {"block of 0", [](std::vector<tDepthView>&) {}, 0, "block size is 0"},
      {"block not dividing", [](std::vector<tDepthView>&) {}, 3, "does not divide"},
      {"block larger than the map", [](std::vector<tDepthView>&) {}, 32, "larger than the maps"},
      {"a shorter view", [](std::vector<tDepthView>& v) { v[3].second.resize(100); }, 4, "differ in length"},
      {"a longer view", [](std::vector<tDepthView>& v) { v[5].second.resize(17 * 17, 0.5); }, 4, "differ in length"},
      {"non-square maps", [](std::vector<tDepthView>& v) { for (auto& w : v) w.second.resize(250); }, 4, "not square"},
      {"no samples", [](std::vector<tDepthView>& v) { for (auto& w : v) w.second.clear(); }, 4, "no samples"},
      {"no camera", [](std::vector<tDepthView>& v) { v[2].first = nullptr; }, 4, "no camera"},
      {"a flat frustum", [](std::vector<tDepthView>& v) { v[1].first->SetFrustum(-1, 1, -1, 1, 0, 10); }, 4,
       "cannot be unprojected"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<tDepthView> views = good;
    for (auto& v : views) {
      qzRttiInterface* copy = nullptr;
      v.first->Clone(copy);
      auto* camera = static_cast<qzCamera*>(copy);
      camera->SetFrame(v.first->GetLocation(), v.first->GetDVector(), v.first->GetUVector(), v.first->GetRVector());
      float f[6];
      v.first->GetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
      camera->SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
      v.first = camera;
    }
    k.spoil(views);
    qztest::LogCapture log;
    tVecF lo(7, 7, 7), hi(8, 8, 8);
    EXPECT_FALSE(qzGenericHull::ComputeHullFromDepthCubeMap(views, k.block, tConeHull(), 0.0f, lo, hi));
    EXPECT_EQ(lo, tVecF(7, 7, 7));
    EXPECT_TRUE(log.has(WARNING, "geometry", k.why));
    if (k.block == 0 || k.block == 3 || k.block == 32) continue; // the re-fit needs no blocks
    qzPointer<qzTriMesh> mesh = qzGenericHull::ComputeHullFromDepthCubeMap(good, 4, tConeHull(), 0.0f, lo, hi);
    const std::vector<tVecF> before = qztest::positionsOf(*mesh);
    qzGenericHull::ProjectMeshOntoDepthMap(views, tConeHull(), mesh.get(), lo, hi, 1.0f);
    EXPECT_EQ(qztest::positionsOf(*mesh), before);
  }
}

} // namespace
