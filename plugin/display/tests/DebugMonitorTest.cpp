/*
 * Checks two static helpers of the debug monitor, which need no widget instance: parsing a typed
 * list of visibler indices, and computing the eight corners of a view frustum.
 */
#include <LumerisPlugin/DebugMonitorWidget.h>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::client::DebugMonitorWidget;

TEST(LumerisDisplayDebug, TheVisiblerListIsSortedWithoutDuplicatesAndBadPiecesAreSkipped) {
  struct Case {
    std::string text;
    std::vector<std::int32_t> visiblers;
    int invalid;
  };
  // The prefix chooses the base: 0x10 reads as 16 and 010 as octal 8. An empty piece, as between
  // two commas, is skipped without a message, while a piece of blanks alone counts as invalid, as
  // does a value above 2147483647.
  const Case cases[] = {
      {"3, 1, 3, 0x10", {1, 3, 16}, 0},
      {"5, abc", {5}, 1},
      {"", {}, 0},
      {" 7 ,,8", {7, 8}, 0},
      {"010, 0X1f", {8, 31}, 0},
      {"12x, 2 3, 4", {4}, 2},
      // A negative index names no visibler: it never reaches the manager's
      // unsigned list.
      {"-2, 4, -0x1", {4}, 2},
      {"2147483647, 2147483648, 99999999999999999999", {2147483647}, 2},
      {"  ,  9", {9}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qztest::LogCapture log;
    EXPECT_EQ(DebugMonitorWidget::ParseVisiblerList(c.text), c.visiblers);
    EXPECT_EQ(log.count("Invalid manual visiblers"), c.invalid);
  }
}

TEST(LumerisDisplayDebug, FrustumCornersLieOnTheNearPlaneAndTheirRays) {
  // Eye at (1, 2, 3) looking along +x, up +z, right -y; near 2, far 10,
  // half-height 1 and half-width 3 at the near distance.
  const Wm4::Frustum3<float> frustum(Wm4::Vector3<float>(1, 2, 3), Wm4::Vector3<float>(1, 0, 0),
                                     Wm4::Vector3<float>(0, 0, 1), Wm4::Vector3<float>(0, -1, 0), 2.0f, 10.0f,
                                     1.0f, 3.0f);
  Wm4::Vector3<float> corners[8];
  DebugMonitorWidget::ComputeFrustumCorners(frustum, corners);
  // The near centre is (1+2, 2, 3) = (3, 2, 3), with 3 either way in y and 1 in z. The far corners
  // scale by 10/2 = 5: from (11, 2, 3), 15 either way in y gives 17 and -13, and 5 in z gives 8
  // and -2.
  const float expected[8][3] = {{3, 5, 2}, {3, -1, 2}, {3, -1, 4}, {3, 5, 4},
                                {11, 17, -2}, {11, -13, -2}, {11, -13, 8}, {11, 17, 8}};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(corners[k].X(), expected[k][0]);
    EXPECT_FLOAT_EQ(corners[k].Y(), expected[k][1]);
    EXPECT_FLOAT_EQ(corners[k].Z(), expected[k][2]);
  }
}

} // namespace
