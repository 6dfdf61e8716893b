#include "PointCloudTestSupport.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <random>

namespace {

// What the lists must be, by brute force: the n - 1 nearest points (the
// point itself among them, n the heap size), the nearest dropped, then the
// half-space thinning in order of distance.
std::vector<unsigned> expectedList(const meshtest::Cloud& cloud, unsigned c, unsigned K) {
  const unsigned count = cloud.count();
  unsigned n = std::clamp(std::bit_floor(std::min(count, K)), 2u, 256u);
  if (n > count) n /= 2;
  std::vector<std::pair<float, unsigned>> byDistance;
  const float* q = cloud.record(c);
  for (unsigned j = 0; j < count; ++j) {
    const float* p = cloud.record(j);
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    byDistance.emplace_back(dx * dx + dy * dy + dz * dz, j);
  }
  std::sort(byDistance.begin(), byDistance.end());
  std::vector<unsigned> kept;
  for (unsigned k = 1; k + 1 < n; ++k) {
    const float* F = cloud.record(byDistance[k].second);
    bool alive = true;
    for (unsigned e : kept) {
      const float* E = cloud.record(e);
      double side = 0.0;
      for (int a = 0; a < 3; ++a) side += (double(q[a]) - E[a]) * (double(F[a]) - E[a]);
      if (!(side > 0.0)) alive = false;
    }
    if (alive) kept.push_back(byDistance[k].second);
  }
  return kept;
}

TEST(KNNTest, ListsAreTheThinnedNearestPoints) {
  struct Case {
    unsigned count, stride, bits, K;
  } cases[] = {
      {40, 3, 21, 16}, {2000, 3, 21, 16}, {2000, 5, 8, 16}, {3000, 4, 21, 64}, {500, 3, 10, 8}, {700, 3, 11, 300},
  };
  std::mt19937 random(31);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " points, stride " << c.stride << ", " << c.bits << " bits, K "
                                    << c.K);
    meshtest::Indexed indexed(meshtest::randomCloud(c.count, random, -1.0f, 1.0f, c.stride), c.K, c.bits);
    for (unsigned i = 0; i < c.count; ++i)
      ASSERT_EQ(indexed.neighbours(i), expectedList(indexed.cloud, i, c.K)) << "point " << i;
  }
}

TEST(KNNTest, SmallHeapsGiveEmptyLists) {
  struct Case {
    unsigned count, K;
  } cases[] = {{1, 16}, {2, 16}, {3, 16}, {100, 0}, {100, 1}, {100, 3}};
  std::mt19937 random(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " points, K " << c.K);
    meshtest::Indexed indexed(meshtest::randomCloud(c.count, random), c.K);
    EXPECT_EQ(indexed.knn.mNoNeighbours, 0u);
    for (unsigned i = 0; i < c.count; ++i) EXPECT_EQ(indexed.knn.mRanges[2 * i], 0u);
  }
}

// Every farther point of an even line lies behind one of the two nearest.
TEST(KNNTest, EvenLineKeepsTheTwoNeighbours) {
  meshtest::Cloud line;
  for (int i = 0; i < 200; ++i) line.add({0.5f * float(i), 3.0f, -1.0f});
  meshtest::Indexed indexed(std::move(line), 16);
  for (unsigned i = 0; i < indexed.cloud.count(); ++i) {
    const float x = indexed.cloud.record(i)[0];
    std::vector<float> expected;
    if (x > 0.0f) expected.push_back(-0.5f);
    if (x < 99.5f) expected.push_back(0.5f);
    std::vector<float> found;
    for (unsigned j : indexed.neighbours(i)) found.push_back(indexed.cloud.record(j)[0] - x);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected) << x;
  }
}

// A candidate at distance 0 leaves nothing after it.
TEST(KNNTest, DuplicatePrunesEveryLaterCandidate) {
  std::mt19937 random(8);
  meshtest::Cloud cloud = meshtest::randomCloud(300, random);
  const Wm4::Vector3<float> twin = cloud.position(17);
  cloud.add(twin);
  meshtest::Indexed indexed(std::move(cloud), 16);
  unsigned twins = 0;
  for (unsigned i = 0; i < indexed.cloud.count(); ++i) {
    if (indexed.cloud.position(i) != twin) continue;
    ++twins;
    const std::vector<unsigned> list = indexed.neighbours(i);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(indexed.cloud.position(list[0]), twin);
  }
  EXPECT_EQ(twins, 2u);
}

TEST(KNNTest, LeavesThePointsAndReportsRisingProgress) {
  std::mt19937 random(4);
  meshtest::Cloud cloud = meshtest::randomCloud(1500, random, -1.0f, 1.0f, 4);
  qzPointSetProcessing::qzMiniBVH bvh;
  bvh.build(cloud.data.data(), cloud.count(), cloud.stride, 21, 16);
  const std::vector<float> sorted = cloud.data;
  meshtest::RecordingNotifier notifier;
  qzPointSetProcessing::KNN knn;
  qzPointSetProcessing::ComputeKNN(cloud.data.data(), cloud.count(), cloud.stride, bvh, 16, knn, &notifier);
  EXPECT_EQ(std::memcmp(sorted.data(), cloud.data.data(), sorted.size() * sizeof(float)), 0);
  ASSERT_EQ(notifier.values.size(), 2u * cloud.count());
  EXPECT_EQ(notifier.values.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(notifier.values.begin(), notifier.values.end()));
  EXPECT_LT(notifier.values.back(), 1.0);

  // A refill drops the old table.
  qzPointSetProcessing::ComputeKNN(cloud.data.data(), cloud.count(), cloud.stride, bvh, 8, knn, nullptr);
  unsigned total = 0;
  for (unsigned i = 0; i < cloud.count(); ++i) {
    EXPECT_EQ(knn.mRanges[2 * i + 1], total);
    total += knn.mRanges[2 * i];
  }
  EXPECT_EQ(knn.mNoNeighbours, total);
}

TEST(KNNTest, MeshDrawsOneSliverPerNeighbour) {
  std::mt19937 random(6);
  meshtest::Cloud cloud = meshtest::randomCloud(200, random);
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices(new qz::qzVertexBuffer(layout, int(cloud.count())));
  for (unsigned i = 0; i < cloud.count(); ++i) {
    vertices->Position3(int(i)) = cloud.position(i);
    vertices->Normal3(int(i)) = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
  }
  float* points = &vertices->Position3(0)[0];
  const unsigned stride = unsigned(vertices->GetVertexSizeByte()) / 4;
  qzPointSetProcessing::qzMiniBVH bvh;
  bvh.build(points, cloud.count(), stride, 21, 16);
  qzPointSetProcessing::KNN knn;
  qzPointSetProcessing::ComputeKNN(points, cloud.count(), stride, bvh, 16, knn, nullptr);

  const qz::qzPointer<qz::qzTriMesh> mesh = qzPointSetProcessing::KNNToMesh(knn, vertices.get());
  const qz::qzVertexBuffer& copies = *mesh->getVertexBuffer();
  ASSERT_EQ(copies.GetVertexQuantity(), 2 * int(cloud.count()));
  ASSERT_EQ(mesh->GetTriangleQuantity(), int(knn.mNoNeighbours));
  const int count = int(cloud.count());
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(copies.Position3(i), vertices->Position3(i));
    EXPECT_EQ(copies.Position3(count + i), vertices->Position3(i) + Wm4::Vector3<float>(1e-4f, 1e-4f, 1e-4f));
  }
  int t = 0;
  for (int k = 0; k < count; ++k)
    for (unsigned j : std::vector<unsigned>(knn.mNeighbours.get() + knn.mRanges[2 * k + 1],
                                            knn.mNeighbours.get() + knn.mRanges[2 * k + 1] + knn.mRanges[2 * k])) {
      int i0, i1, i2;
      ASSERT_TRUE(mesh->GetTriangle(t++, i0, i1, i2));
      EXPECT_EQ(i0, int(j));
      EXPECT_EQ(i1, k);
      EXPECT_EQ(i2, count + k);
    }
}

} // namespace
