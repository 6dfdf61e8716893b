/*
 * Clips 2D segments against boxes, both as filled areas and as bare outlines, and checks the
 * number, order and place of the resulting points. The table of the first test gives segments by
 * their ends, which are turned into centre, direction and half length before the query is built.
 * The other tests cover a segment that touches no side, boxes without area, and NaN input.
 */
#include <Wm4/IntrSegment2Box2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using V2 = Wm4::Vector2<double>;

// The call-out area's clip: edges of the free-area polygon cut by the view
// rectangle (800 x 600, centred at (400, 300)).
TEST(IntrSegment2Box2Test, SolidBoxClipsSegments) {
  // The extents are half sizes, so the box covers x from 0 to 800 and y from 0 to 600.
  const Wm4::Box2<double> view(V2(400, 300), V2(1, 0), V2(0, 1), 400, 300);
  struct Case {
    const char* what;
    V2 from, to;
    int quantity;
    V2 p0, p1;
  };
  // Points beyond the expected quantity are fillers and are not compared. The corner case runs
  // along x + y = 0, which meets the box at (0, 0) alone.
  const Case cases[] = {
      {"inside", V2(100, 100), V2(200, 100), 2, V2(100, 100), V2(200, 100)},
      {"crossing the left side", V2(-100, 50), V2(100, 50), 2, V2(0, 50), V2(100, 50)},
      {"through both sides", V2(-100, 300), V2(900, 300), 2, V2(0, 300), V2(800, 300)},
      {"outside", V2(-100, -100), V2(-10, -50), 0, V2(), V2()},
      {"touching a corner", V2(-100, 100), V2(100, -100), 1, V2(0, 0), V2()},
  };
  for (const Case& c : cases) {
    const V2 middle = (c.from + c.to) * 0.5;
    V2 direction = c.to - c.from;
    // Has to be taken before Normalize, which brings the length to 1. From (-100, 50) to (100, 50)
    // the middle is (0, 50), the direction (1, 0) and the extent 100.
    const double extent = direction.Length() * 0.5;
    direction.Normalize();
    const Wm4::Segment2<double> segment(middle, direction, extent);
    Wm4::IntrSegment2Box2<double> query(segment, view, true);
    EXPECT_EQ(query.Test(), c.quantity > 0) << c.what;
    EXPECT_EQ(query.Find(), c.quantity > 0) << c.what;
    // Ends the test on a wrong count, so that GetPoint is not asked for a point that was not
    // found.
    ASSERT_EQ(query.GetQuantity(), c.quantity) << c.what;
    EXPECT_EQ(query.GetIntersectionType(), c.quantity == 2   ? query.IT_SEGMENT
                                           : c.quantity == 1 ? query.IT_POINT
                                                             : query.IT_EMPTY)
        << c.what;
    if (c.quantity >= 1) {
      // Points come in the order of the direction: point 0 is the one nearer to the start of the
      // segment.
      EXPECT_NEAR(query.GetPoint(0)[0], c.p0[0], 1e-9) << c.what;
      EXPECT_NEAR(query.GetPoint(0)[1], c.p0[1], 1e-9) << c.what;
    }
    if (c.quantity == 2) {
      EXPECT_NEAR(query.GetPoint(1)[0], c.p1[0], 1e-9) << c.what;
      EXPECT_NEAR(query.GetPoint(1)[1], c.p1[1], 1e-9) << c.what;
    }
  }
}

TEST(IntrSegment2Box2Test, OutlineOnlyCountsCrossings) {
  const Wm4::Box2<float> box(Wm4::Vector2<float>(0, 0), Wm4::Vector2<float>(1, 0),
                             Wm4::Vector2<float>(0, 1), 1, 1);
  // Reaches from x = -0.5 to 0.5 in a box from -1 to 1, so it crosses no side. As an outline the
  // box gives no points; as a solid it gives both ends of the segment.
  const Wm4::Segment2<float> inside(Wm4::Vector2<float>(0, 0), Wm4::Vector2<float>(1, 0), 0.5f);
  Wm4::IntrSegment2Box2<float> hollow(inside, box, false);
  EXPECT_FALSE(hollow.Find());
  EXPECT_EQ(hollow.GetQuantity(), 0);
  Wm4::IntrSegment2Box2<float> solid(inside, box, true);
  EXPECT_TRUE(solid.Find());
  EXPECT_EQ(solid.GetQuantity(), 2);
}

TEST(IntrSegment2Box2Test, DegenerateBoxesAndNaNGiveNoStrayPoints) {
  // A zero-extent box is a point (or a line); NaN in the segment or the box
  // must not report a hit with NaN points.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Covers x from -10 to 10. The box without extent cuts it to the single point (0, 0), and the
  // one with extents 5 and 0 to the piece from -5 to 5, hence quantities 1 and 2.
  const Wm4::Segment2<double> across(V2(0, 0), V2(1, 0), 10);
  const Wm4::Box2<double> point(V2(0, 0), V2(1, 0), V2(0, 1), 0, 0);
  const Wm4::Box2<double> line(V2(0, 0), V2(1, 0), V2(0, 1), 5, 0);
  const Wm4::Box2<double> nanBox(V2(nan, 0), V2(1, 0), V2(0, 1), 5, 5);
  const Wm4::Segment2<double> nanSegment(V2(0, nan), V2(1, 0), 10);
  const Wm4::Box2<double> unit(V2(0, 0), V2(1, 0), V2(0, 1), 1, 1);
  // Holds references to the shapes above, which stay alive through the loop.
  struct Case {
    const char* what;
    const Wm4::Segment2<double>& segment;
    const Wm4::Box2<double>& box;
    int quantity;
  };
  const Case cases[] = {{"point box", across, point, 1},
                        {"line box", across, line, 2},
                        {"NaN box", across, nanBox, 0},
                        {"NaN segment", nanSegment, unit, 0}};
  for (const Case& c : cases) {
    Wm4::IntrSegment2Box2<double> query(c.segment, c.box, true);
    // Comparisons with NaN are false, so a clip that rejects only when a comparison holds would
    // let NaN pass as a hit.
    const bool hit = query.Find();
    EXPECT_EQ(hit, c.quantity > 0) << c.what;
    ASSERT_EQ(query.GetQuantity(), c.quantity) << c.what;
    for (int i = 0; i < query.GetQuantity(); ++i) {
      EXPECT_FALSE(std::isnan(query.GetPoint(i)[0])) << c.what;
      EXPECT_FALSE(std::isnan(query.GetPoint(i)[1])) << c.what;
    }
  }
}

} // namespace
