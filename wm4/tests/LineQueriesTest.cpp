/*
 * Checks two queries on infinite lines: clipping a 2D line to a filled box, and the closest points
 * of two 3D lines. The clip is tested for the count, type and order of its points. The distance
 * query is tested for lines that are skew, parallel and crossing, with parameters measured from
 * the origin of the line concerned.
 */
#include <Wm4/DistLine3Line3.h>
#include <Wm4/IntrLine2Box2.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using V2 = Wm4::Vector2<double>;
using V3 = Wm4::Vector3<float>;

// The guide lines' clip: a line through the view's centre region against a
// rectangle twice the view (800 x 600 view, centre (400, 300)).
TEST(IntrLine2Box2Test, ClipsLinesToTheFilledRectangle) {
  // With half sizes 800 and 600 around the centre, the box covers x from -400 to 1200 and y from
  // -300 to 900.
  const Wm4::Box2<double> box(V2(400, 300), V2(1, 0), V2(0, 1), 800, 600);
  struct Case {
    const char* what;
    V2 origin, direction;
    int quantity;
    V2 p0, p1;
  };
  // Gives the diagonals unit length, since r * r + r * r = 1.
  const double r = 1.0 / std::sqrt(2.0);
  // Points are ordered by the line's parameter: going down from (100, 0), y = 900 lies at -900 and
  // comes before y = -300 at 300. The diagonal leaves through the top at (800, 900), before x
  // reaches 1200. The line at x = -500 passes left of the box.
  const Case cases[] = {
      {"horizontal through the centre", V2(400, 300), V2(1, 0), 2, V2(-400, 300), V2(1200, 300)},
      {"vertical, reversed", V2(100, 0), V2(0, -1), 2, V2(100, 900), V2(100, -300)},
      {"diagonal through a corner", V2(-400, -300), V2(r, r), 2, V2(-400, -300), V2(800, 900)},
      {"touching a corner", V2(-400, -300), V2(r, -r), 1, V2(-400, -300), V2()},
      {"outside", V2(-500, 0), V2(0, 1), 0, V2(), V2()},
  };
  for (const Case& c : cases) {
    const Wm4::Line2<double> line(c.origin, c.direction);
    Wm4::IntrLine2Box2<double> query(line, box);
    EXPECT_EQ(query.Test(), c.quantity > 0) << c.what;
    EXPECT_EQ(query.Find(), c.quantity > 0) << c.what;
    ASSERT_EQ(query.GetQuantity(), c.quantity) << c.what;
    EXPECT_EQ(query.GetIntersectionType(), c.quantity == 2   ? query.IT_SEGMENT
                                           : c.quantity == 1 ? query.IT_POINT
                                                             : query.IT_EMPTY)
        << c.what;
    for (int i = 0; i < c.quantity; ++i) {
      const V2& expected = i == 0 ? c.p0 : c.p1;
      EXPECT_NEAR(query.GetPoint(i)[0], expected[0], 1e-6) << c.what << " point " << i;
      EXPECT_NEAR(query.GetPoint(i)[1], expected[1], 1e-6) << c.what << " point " << i;
    }
  }
}

TEST(DistLine3Line3Test, ClosestPointsAndParameters) {
  // The x axis and a line along y through (0, 0, 3), its origin at y = -2.
  const Wm4::Line3<float> axis(V3(5, 0, 0), V3(1, 0, 0));
  const Wm4::Line3<float> other(V3(0, -2, 3), V3(0, 1, 0));
  // The closest points are (0, 0, 0) and (0, 0, 3). From x = 5 that is parameter -5 on the first
  // line, and from y = -2 it is 2 on the second.
  Wm4::DistLine3Line3<float> query(axis, other);
  EXPECT_NEAR(query.Get(), 3.0f, 1e-6f);
  EXPECT_NEAR(query.GetLine0Parameter(), -5.0f, 1e-6f);
  EXPECT_NEAR(query.GetLine1Parameter(), 2.0f, 1e-6f);
  EXPECT_NEAR(query.GetClosestPoint0()[0], 0.0f, 1e-6f);
  EXPECT_NEAR(query.GetClosestPoint1()[2], 3.0f, 1e-6f);
  EXPECT_NEAR(query.GetSquared(), 9.0f, 1e-5f);

  // Parallel lines still give their distance.
  const Wm4::Line3<float> parallel(V3(0, 4, 0), V3(1, 0, 0));
  // Parallel lines have no unique closest pair, so the parameters are not checked.
  Wm4::DistLine3Line3<float> flat(axis, parallel);
  EXPECT_NEAR(flat.Get(), 4.0f, 1e-6f);
  // Intersecting lines are at distance 0.
  const Wm4::Line3<float> crossing(V3(2, -1, 0), V3(0, 1, 0));
  // The lines cross at (2, 0, 0), which is 2 - 5 = -3 along the axis and 0 - (-1) = 1 along the
  // other.
  Wm4::DistLine3Line3<float> meet(axis, crossing);
  EXPECT_NEAR(meet.Get(), 0.0f, 1e-6f);
  EXPECT_NEAR(meet.GetLine0Parameter(), -3.0f, 1e-6f);
  EXPECT_NEAR(meet.GetLine1Parameter(), 1.0f, 1e-6f);
}

} // namespace
