#include <Wm4/ContBox3.h>
#include <Wm4/ContSphere3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using V3 = Wm4::Vector3<float>;

TEST(ContBox3Test, AlignedBoxIsTheMiddleAndHalfSpanOfThePoints) {
  const V3 points[] = {{1, -2, 3}, {5, 0, -1}, {2, 4, 3}};
  const Wm4::Box3<float> box = Wm4::ContAlignedBox(3, points);
  EXPECT_EQ(box.Center, V3(3, 1, 1));
  EXPECT_EQ(box.Extent[0], 2);
  EXPECT_EQ(box.Extent[1], 3);
  EXPECT_EQ(box.Extent[2], 2);
  EXPECT_EQ(box.Axis[0], V3::UNIT_X);
}

// Points spread along a diagonal of the XY plane: the fitted box follows
// the diagonal, is orthonormal, holds every point and is tighter than the
// aligned one.
TEST(ContBox3Test, OrientedBoxFollowsTheSpreadAndHoldsEveryPoint) {
  std::vector<V3> points;
  for (int i = -10; i <= 10; ++i)
    for (int j = -1; j <= 1; ++j) points.push_back(V3(float(i) + 0.1f * float(j), float(i) - 0.1f * float(j), 0.5f * float(j)));
  const Wm4::Box3<float> box = Wm4::ContOrientedBox(int(points.size()), points.data());
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(box.Axis[a].Length(), 1.0f, 1e-5f);
    for (int b = a + 1; b < 3; ++b) EXPECT_NEAR(box.Axis[a].Dot(box.Axis[b]), 0.0f, 1e-5f);
  }
  float longest = 0;
  for (int a = 0; a < 3; ++a) longest = std::fmax(longest, box.Extent[a]);
  EXPECT_NEAR(longest, 10.0f * std::sqrt(2.0f), 0.05f);
  for (const V3& p : points) {
    const V3 d = p - box.Center;
    for (int a = 0; a < 3; ++a) EXPECT_LE(std::fabs(d.Dot(box.Axis[a])), box.Extent[a] + 1e-4f);
  }
}

TEST(ContBox3Test, AverageSphereReachesTheFarthestPoint) {
  // Over many calls, so that no leftover of an earlier call can leak in.
  for (int run = 0; run < 100; ++run) {
    const Wm4::Vector3<float> points[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2 + float(run)}};
    const Wm4::Sphere3<float> sphere = Wm4::ContSphereAverage(4, points);
    const float c = (2 + float(run)) / 4;
    EXPECT_FLOAT_EQ(sphere.Center[2], c);
    EXPECT_NEAR(sphere.Radius, std::sqrt(0.25f + 0.25f + (2 + float(run) - c) * (2 + float(run) - c)), 1e-5f);
  }
}

} // namespace
