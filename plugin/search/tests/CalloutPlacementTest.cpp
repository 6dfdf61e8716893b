/*
 * Projects points through a hand-made matrix and checks the order, depth, screen position and
 * number of the call-outs that place() returns. The area is built first, because place() needs it
 * to move points off the border band. Each test has its own placement object, as its buffers
 * outlast a call.
 */
#include <LumerisPlugin/CalloutArea.h>
#include <LumerisPlugin/CalloutPlacement.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kv::client::CalloutArea;
using kv::client::CalloutPlacement;
using V3 = Wm4::Vector3<float>;

// clip = (x, y, ., z) with w = z: a point at depth 1 lands at
// ((x + 1) / 2 * width, (1 - y) / 2 * height); depth below 0 is behind.
const Wm4::Matrix4<float> kProjection(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0);
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// With no widget rectangles only the 16-pixel border band remains, so its inner edges lie at x =
// 16 and x = 784.
CalloutArea Area() {
  CalloutArea area;
  area.rebuild(kWidth, kHeight, {});
  return area;
}

TEST(CalloutPlacement, NearestFirstTiesInTargetOrderAndStacked) {
  const CalloutArea area = Area();
  CalloutPlacement placement;
  const V3 camera(0, 0, 0);
  // Targets 1 and 3 at the same distance; 0 the farthest.
  const std::vector<V3> targets{V3(0, 0, 5), V3(0.5f, 0, 1), V3(0, 0, 2), V3(-0.5f, 0, 1)};
  const auto callouts = placement.place(targets, camera, kProjection, kWidth, kHeight, area);
  ASSERT_EQ(callouts.size(), 4u);
  // Targets 1 and 3 lie sqrt(1.25) from the camera, target 2 lies 2 away and target 0 lies 5 away;
  // the tie goes to the lower index.
  const int order[] = {1, 3, 2, 0};
  for (std::size_t i = 0; i < callouts.size(); ++i) {
    EXPECT_EQ(callouts[i].target, order[i]) << i;
    // The depth drops by 1/64 per rank: 1 for the nearest, 61/64 for the fourth.
    EXPECT_FLOAT_EQ(callouts[i].z, float(64 - int(i)) / 64.0f) << i;
    EXPECT_FALSE(callouts[i].outOfArea) << i;
  }
  EXPECT_FLOAT_EQ(callouts[0].x, 600);
  EXPECT_FLOAT_EQ(callouts[0].y, 300);
}

TEST(CalloutPlacement, BehindTheCameraOrOverTheBandGoesToTheAreaEdge) {
  const CalloutArea area = Area();
  CalloutPlacement placement;
  // Behind the camera (clamped to the left border), in the right band, and
  // one on screen.
  const std::vector<V3> targets{V3(-0.5f, 0, -1), V3(0.99f, 0, 1), V3(0, 0, 3)};
  // Target 1 projects to (0.99 + 1) / 2 * 800 = 796, inside the right band, and so ends at 784.
  const auto callouts = placement.place(targets, V3(0, 0, 0), kProjection, kWidth, kHeight, area);
  ASSERT_EQ(callouts.size(), 3u);
  for (const auto& c : callouts) {
    if (c.target == 2) {
      EXPECT_FALSE(c.outOfArea);
      continue;
    }
    EXPECT_TRUE(c.outOfArea) << c.target;
    // Probes one pixel towards the middle, at 17 or 783, which must be outside the band.
    EXPECT_FALSE(area.contains(QPointF(c.x + (c.x < 400 ? 1 : -1), c.y)))
        << "on the free side of the edge";
  }
  const auto behind =
      std::find_if(callouts.begin(), callouts.end(), [](const auto& c) { return c.target == 0; });
  EXPECT_NEAR(behind->x, 16, 1e-3);
  EXPECT_NEAR(behind->y, 300, 1e-3);
  const auto band =
      std::find_if(callouts.begin(), callouts.end(), [](const auto& c) { return c.target == 1; });
  EXPECT_NEAR(band->x, 784, 1e-3);
}

TEST(CalloutPlacement, AtMostSixtyFourAndBuffersThatOnlyGrow) {
  const CalloutArea area = Area();
  CalloutPlacement placement;
  std::vector<V3> targets;
  for (int i = 0; i < 65; ++i) targets.emplace_back(0, 0, float(65 - i)); // the last is the nearest
  auto callouts = placement.place(targets, V3(0, 0, 0), kProjection, kWidth, kHeight, area);
  ASSERT_EQ(callouts.size(), 64u);
  EXPECT_EQ(callouts.front().target, 64);
  EXPECT_EQ(callouts.back().target, 1) << "the farthest is left out";
  // The capacity follows the 65 targets passed in, not the 64 call-outs returned.
  EXPECT_EQ(placement.getCapacity(), 65);

  targets.resize(3);
  EXPECT_EQ(placement.place(targets, V3(0, 0, 0), kProjection, kWidth, kHeight, area).size(), 3u);
  EXPECT_EQ(placement.getCapacity(), 65);
  // Unlike a shorter list, an empty one takes the capacity back to 0.
  EXPECT_TRUE(placement.place({}, V3(0, 0, 0), kProjection, kWidth, kHeight, area).empty());
  EXPECT_EQ(placement.getCapacity(), 0);
}

} // namespace
