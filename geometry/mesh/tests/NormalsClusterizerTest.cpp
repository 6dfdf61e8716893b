#include "SurfaceTestSupport.h"

#include <qzMeshLib/qzAPSSSurface.h>

#include <qzCommonAddOns/qzBBox.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using tVector = Wm4::Vector3<float>;
using tClusterizer = qzPointSetSurface::NormalsClusterizer;

void printFirstSeed() {
  tClusterizer clusters(8, false);
  clusters.initClusters(0);
  const tVector& d = clusters.mClusters[0].direction;
  std::fprintf(stderr, "seed %.5f %.5f %.5f\n", d[0], d[1], d[2]);
  std::exit(0);
}

// The seeds are the process's first draws of the library's sequence (8786,
// 25257, 30644 as z, y, x), so the check runs in a fresh copy of the test
// program.
TEST(NormalsClusterizerTest, SeedsComeFromTheSharedDraw) {
  tVector seed(30644.0f / 32767 - 0.5f, 25257.0f / 32767 - 0.5f, 8786.0f / 32767 - 0.5f);
  seed.Normalize();
  char expected[64];
  std::snprintf(expected, sizeof expected, "seed %.5f %.5f %.5f", seed[0], seed[1], seed[2]);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(printFirstSeed(), testing::ExitedWithCode(0), expected);
}

TEST(NormalsClusterizerTest, SizesMirrorsAndPushes) {
  const std::pair<unsigned, std::size_t> sizes[] = {{5, 8}, {0, 8}, {128, 128}, {13, 8}, {24, 24}};
  for (const auto& [count, expected] : sizes) {
    tClusterizer clusters(count, false);
    clusters.initClusters(3);
    EXPECT_EQ(clusters.mClusters.size(), expected) << count;
  }
  const tClusterizer& shared = qzPointSetSurface::GetOrCreateNormalClusters(128);
  ASSERT_EQ(shared.mClusters.size(), 128u);
  EXPECT_EQ(&qzPointSetSurface::GetOrCreateNormalClusters(7), &shared);
  for (unsigned k = 64; k < 128; ++k) {
    EXPECT_EQ(shared.mClusters[k].direction, -shared.mClusters[k - 64].direction) << k;
    EXPECT_NEAR(shared.mClusters[k].direction.Length(), 1.0f, 1e-5f);
  }
  // Spread: no two directions closer than about 10 degrees.
  for (unsigned i = 0; i < 128; ++i)
    for (unsigned j = i + 1; j < 128; ++j)
      EXPECT_LT(shared.mClusters[i].direction.Dot(shared.mClusters[j].direction), 0.985f) << i << " " << j;
  for (unsigned i = 0; i < 128; ++i)
    for (unsigned j : qzPointSetSurface::GetOppositeNormalClusters(i)) {
      EXPECT_LT(shared.mClusters[i].direction.Dot(shared.mClusters[j].direction), 0.8660254f);
      EXPECT_TRUE(qzPointSetSurface::GetOppositeNormalClusters(j).count(i));
    }

  tClusterizer same(4, false);
  for (auto& cluster : same.mClusters) cluster.direction = tVector(1, 0, 0);
  same.pushSample({-1, 0, 0}, 2.0f, 0.5f, {1, 2, 3});
  EXPECT_EQ(same.mClusters[0].noSamples, 1u);
  EXPECT_EQ(same.mClusters[0].offsetSum, 1.0f);
  EXPECT_EQ(same.mClusters[0].positionSum, tVector(0.5f, 1.0f, 1.5f));
  tClusterizer none(0, false);
  none.pushSample({0, 0, 1}, 0.0f, 1.0f, {0, 0, 0});
  EXPECT_TRUE(none.mClusters.empty());
  qz::qzPointer<qz::qzVertexBuffer> shown(shared.toVertexBuffer());
  ASSERT_EQ(shown->GetVertexQuantity(), 128);
  EXPECT_EQ(shown->Normal3(5), shared.mClusters[5].direction);
}

/// Points on a grid of the square [-1, 1]^2 mapped by place(u, v), with
/// normal(u, v).
meshtest::Cloud gridCloud(int n, const std::function<tVector(float, float)>& place) {
  meshtest::Cloud cloud;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) cloud.add(place(-1.0f + 2.0f * i / (n - 1), -1.0f + 2.0f * j / (n - 1)));
  return cloud;
}

/// Two sheets 0.04 apart with opposite normals (+z above, -z below).
meshtest::Cloud thinPlate() {
  meshtest::Cloud plate = gridCloud(40, [](float u, float v) { return tVector(u, v, 0.02f); });
  const meshtest::Cloud under = gridCloud(40, [](float u, float v) { return tVector(u, v, -0.02f); });
  plate.data.insert(plate.data.end(), under.data.begin(), under.data.end());
  return plate;
}
tVector plateNormal(const tVector& p) { return tVector(0, 0, p[2] > 0 ? 1.0f : -1.0f); }

TEST(VarianceTest, SheetsAndCreases) {
  struct Case {
    const char* name;
    meshtest::Cloud cloud;
    std::function<tVector(const tVector&)> normal;
    qzBBox box;
    bool high;
  };
  // The box edge x = 1, z = 1 of the solid below z = 1 and behind x = 1.
  meshtest::Cloud edge = gridCloud(40, [](float u, float v) { return tVector(u, v, 1.0f); });
  const meshtest::Cloud side = gridCloud(40, [](float u, float v) { return tVector(1.0f, v, u); });
  edge.data.insert(edge.data.end(), side.data.begin(), side.data.end());
  Case cases[] = {
      {"flat patch", gridCloud(40, [](float u, float v) { return tVector(u, v, 0.0f); }),
       [](const tVector&) { return tVector(0, 0, 1); }, qzBBox::Make(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f), false},
      {"thin plate", thinPlate(), plateNormal,
       qzBBox::Make(-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f), true},
      {"box edge", edge, [](const tVector& p) { return p[2] == 1.0f ? tVector(0, 0, 1) : tVector(1, 0, 0); },
       qzBBox::Make(0.9f, -0.1f, 0.9f, 1.1f, 0.1f, 1.1f), false},
  };
  for (const Case& c : cases) {
    const auto query = meshtest::orientedQuery(c.cloud, c.normal);
    const qzAPSSSurface surface(query.get());
    EXPECT_EQ(surface.hasHighVarianceInside(c.box), c.high) << c.name;
  }
}

// A point of radius 0 inside the box (a duplicated scan sample) lies at
// distance 0 from it and weighs 1; 0 / 0 used to make its cluster's sums NaN
// and the sheet vanish from the test, so the plate passed for one sheet.
TEST(VarianceTest, PointOfZeroRadiusInsideTheBox) {
  const auto query = meshtest::orientedQuery(thinPlate(), plateNormal);
  const qzBBox box = qzBBox::Make(-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f);
  qz::qzVertexBuffer& vertices = const_cast<qz::qzVertexBuffer&>(*query->getVertices());
  int inside = -1;
  for (int i = 0; i < vertices.GetVertexQuantity() && inside < 0; ++i)
    if (vertices.Position3(i)[2] > 0 && box.contains(vertices.Position3(i))) inside = i;
  ASSERT_GE(inside, 0);
  vertices.PSize1(inside) = 0.0f;
  EXPECT_TRUE(qzAPSSSurface(query.get()).hasHighVarianceInside(box));
}

// 480 points of one sheet inside the box are not too many (rho = 4); 481
// are. The corner points that fix the frame have planes z = -1 and z = 1,
// which miss the box.
TEST(VarianceTest, SampleLimit) {
  for (const int samples : {480, 481}) {
    meshtest::Cloud cloud;
    for (int k = 0; k < 8; ++k) cloud.add(tVector(k & 1 ? 1.f : -1.f, k & 2 ? 1.f : -1.f, k & 4 ? 1.f : -1.f));
    for (int i = 0; i < samples; ++i) cloud.add(tVector(-0.05f + 0.1f * (i % 25) / 25, -0.05f + 0.1f * (i / 25) / 25, 0));
    const auto query = meshtest::orientedQuery(cloud, [](const tVector&) { return tVector(0, 0, 1); });
    const qzAPSSSurface surface(query.get());
    EXPECT_EQ(surface.hasHighVarianceInside(qzBBox::Make(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f)), samples > 480)
        << samples;
  }
  // A box that touches no point.
  const auto query = meshtest::orientedQuery(meshtest::sphereCloud(500, {0, 0, 0}, 1.0f), meshtest::radial);
  EXPECT_FALSE(qzAPSSSurface(query.get()).hasHighVarianceInside(qzBBox::Make(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f)));
}

} // namespace
