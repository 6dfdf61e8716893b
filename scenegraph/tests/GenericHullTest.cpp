#include "HullTestSupport.h"
#include "QzLogCapture.h"

#include <qzSceneGraph/qzConvexHull.h>
#include <qzSceneGraph/qzGenericHull.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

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
    if (hc.convex) {
      EXPECT_EQ(qztest::trianglesFacing(*hull, c), 0);
    }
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

namespace {

TEST(DepthMapPointsTest, EachBlockGivesItsFarthestSampleWhenItsDepthIsPositive) {
  const tVecF c(0.5f, 0.0f, 0.0f);
  const tVecD lo(-1.5, -2, -2), hi(2.5, 2, 2);
  const std::vector<tDepthView> views = qztest::depthCube(c, 10, qztest::boxScene(lo, hi));
  const tDepthView& view = views[1]; // looking along +X at the wall x = 2.5
  std::list<tVecD> points;
  qzConvexHull::ComputePointSetFromDepthMap(view.second, *view.first, 4, points);
  // 10 = 4 + 4 + 2: three block columns of three blocks, the last ones cut.
  ASSERT_EQ(points.size(), 9u);
  for (const tVecD& p : points) EXPECT_NEAR(p[0], 2.5, 1e-6);
  // Farthest on a flat wall: the block's sample farthest from the image
  // centre. Block column 0, bottom block: pixel (0, 0); the next block up:
  // pixel (0, 7) (rows 4 to 7, the top one farther); the last block of the
  // first column: rows 8 and 9, pixel (0, 9).
  const auto pixel = [&](int column, int row) {
    const double x = (2 * column + 1) / 10.0 - 1, y = (2 * row + 1) / 10.0 - 1;
    return tVecD(2.5, 2.0 * y, 2.0 * x); // R = +Z, U = +Y, two units to the wall
  };
  auto it = points.begin();
  for (const tVecD& expected : {pixel(0, 0), pixel(0, 7), pixel(0, 9), pixel(7, 0)}) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((*it)[k], expected[k], 1e-6);
    ++it;
  }

  // Depths at or below 0 give no point; a block size of 0 none either.
  std::list<tVecD> none;
  qzConvexHull::ComputePointSetFromDepthMap(std::vector<double>(100, 0.0), *view.first, 4, none);
  qzConvexHull::ComputePointSetFromDepthMap(std::vector<double>(100, -0.5), *view.first, 1, none);
  EXPECT_TRUE(none.empty());
  qztest::LogCapture log;
  qzConvexHull::ComputePointSetFromDepthMap(view.second, *view.first, 0, none);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(log.has(WARNING, "geometry", "block size is 0"));

  // The six maps' points make the box again through the point hull; the
  // planes of each wall nearly coincide, and the mesh stays closed, with the
  // planes in the hull's order and reversed (either leaves a plane cutting a
  // face's bent boundary four times).
  std::list<tVecD> all;
  for (const tDepthView& v : views) qzConvexHull::ComputePointSetFromDepthMap(v.second, *v.first, 2, all);
  std::list<qzConvexHull::tPlane> found;
  qzConvexHull::ComputePointSetConvexHull(all, found, 1e-7);
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "planes reversed" : "planes in the hull's order");
    std::list<qzConvexHull::tPlane> planes(found.begin(), found.end());
    if (reversed) planes.reverse();
    qzConvexHull hull;
    hull.splicePlaneList(planes);
    const qzPointer<qzTriMesh> box = hull.computeMesh(0.0, 100.0);
    EXPECT_EQ(qztest::closedProblem(*box), "");
    for (const tVecF& p : qztest::positionsOf(*box))
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(p[k], lo[k] - 1e-4);
        EXPECT_LE(p[k], hi[k] + 1e-4);
      }
  }
}

TEST(HullRefitTest, ACoarseHullGrowsOverTheSurfaceItCutThrough) {
  const tVecF c(0.2f, 0.1f, -0.3f);
  const tVecD cd(c[0], c[1], c[2]);
  const double radius = 2.0;
  const std::vector<tDepthView> views = qztest::depthCube(c, 32, qztest::sphereScene(cd, radius));
  tConeHull cone;
  cone.mRadius = 10.0f;
  tVecF lo, hi;
  // Two blocks a face: flat triangles far inside the sphere.
  const qzPointer<qzTriMesh> hull = qzGenericHull::ComputeHullFromDepthCubeMap(views, 16, cone, 0.0f, lo, hi);
  ASSERT_TRUE(hull);
  const std::vector<tVecF> before = qztest::positionsOf(*hull);
  const std::vector<int> indices = qztest::indicesOf(*hull);
  const double inside = qztest::exitDistance(before, indices, cd, tVecD(1, 1, 1) / std::sqrt(3.0));
  EXPECT_LT(inside, 0.9 * radius);

  qzGenericHull::ProjectMeshOntoDepthMap(views, cone, hull.get(), lo, hi, 0.0f);
  const std::vector<tVecF> after = qztest::positionsOf(*hull);
  for (std::size_t v = 0; v + 1 < after.size(); ++v) {
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(after[v][k]));
    EXPECT_GE(distance(after[v], c), distance(before[v], c) - 1e-5) << "vertex " << v;
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(after[v][k], lo[k]);
      EXPECT_LE(after[v][k], hi[k]);
    }
  }
  // The surface is enclosed again: rays from the centre leave the hull
  // only beyond the sphere (the box clamp lets it touch the sphere at the
  // six poles).
  std::mt19937 random(7);
  std::normal_distribution<double> normal;
  for (int i = 0; i < 200; ++i) {
    tVecD d(normal(random), normal(random), normal(random));
    d.Normalize();
    EXPECT_GE(qztest::exitDistance(after, indices, cd, d), radius * 0.999) << "ray " << i;
  }

  // Deterministic: a second run from the same hull gives the same bytes.
  const qzPointer<qzTriMesh> again = qzGenericHull::ComputeHullFromDepthCubeMap(views, 16, cone, 0.0f, lo, hi);
  qzGenericHull::ProjectMeshOntoDepthMap(views, cone, again.get(), lo, hi, 0.0f);
  const std::vector<tVecF> second = qztest::positionsOf(*again);
  EXPECT_EQ(std::memcmp(second.data(), after.data(), after.size() * sizeof(tVecF)), 0);
}

TEST(HullRefitTest, UnfittedTrianglesMoveOnlyByTheOffset) {
  const tVecF c(0, 0, 0);
  const std::vector<tDepthView> views = qztest::depthCube(c, 16, qztest::sphereScene(tVecD(0, 0, 0), 3.0));
  struct Case {
    const char* name;
    std::vector<tVecF> corners;
    tConeHull cone;
  };
  tConeHull narrow;
  narrow.mAxis = tVecF(0, 0, 1);
  narrow.mHalfAngle = 0.3f;
  narrow.mRadius = 10.0f;
  tConeHull full;
  full.mRadius = 10.0f;
  const Case cases[] = {
      // Its corners look along +X, +Y and +Z: no box face has all three
      // rays in front of it.
      {"no face in front of all corners", {tVecF(1, 0, 0), tVecF(0, 1, 0), tVecF(0, 0, 1)}, full},
      // Seen against the axis, outside the widened cone.
      {"outside the cone", {tVecF(1, 0, -1), tVecF(0, 1, -1), tVecF(-1, -1, -1)}, narrow},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const qzPointer<qzTriMesh> mesh = qztest::meshOf(k.corners, {0, 1, 2});
    const tVecF big(100, 100, 100);
    qzGenericHull::ProjectMeshOntoDepthMap(views, k.cone, mesh.get(), -big, big, 0.5f);
    const std::vector<tVecF> after = qztest::positionsOf(*mesh);
    for (std::size_t v = 0; v < 3; ++v) {
      const double r = distance(k.corners[v], c);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[v][i], k.corners[v][i] * (r + 0.5) / r, 1e-5);
    }
  }

  // The box clamps: a vertex farther out lands on it.
  const qzPointer<qzTriMesh> mesh = qztest::meshOf({tVecF(5, 0, 0), tVecF(0, 5, 0), tVecF(0, 0, 5)}, {0, 1, 2});
  qzGenericHull::ProjectMeshOntoDepthMap(views, tConeHull(), mesh.get(), tVecF(-1, -1, -1), tVecF(1, 1, 1), 0.0f);
  for (const tVecF& p : qztest::positionsOf(*mesh))
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(p[i]), 1.0f);
}

} // namespace

namespace {

TEST(GenericHullTest, AHullTooLargeForItsBuffersIsRefused) {
  // Maps of 4096 x 4096 samples at one vertex per sample: the indices still
  // fit a buffer, but 6 * 4096^2 vertices of positions and colours hold
  // more bytes than one can, and the buffer's size would wrap around.
  const std::size_t d = 4096;
  std::vector<tDepthView> views = qztest::depthCube(tVecF(0, 0, 0), 1, qztest::sphereScene(tVecD(0, 0, 0), 1.0));
  for (tDepthView& view : views) view.second.assign(d * d, 0.5);
  qztest::LogCapture log;
  tVecF lo(7, 7, 7), hi(8, 8, 8);
  EXPECT_FALSE(qzGenericHull::ComputeHullFromDepthCubeMap(views, 1, tConeHull(), 0.0f, lo, hi));
  EXPECT_EQ(lo, tVecF(7, 7, 7));
  EXPECT_TRUE(log.has(WARNING, "geometry", "more vertex data than a buffer holds"));
}

} // namespace
