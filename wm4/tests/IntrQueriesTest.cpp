/*
 * Runs the line, plane, sphere, frustum and triangle queries on small figures whose answers can be
 * worked out by hand. A query object is built from two shapes, Test or Find is called, and the
 * getters are read afterwards for the parameter, the type or the contact points. Test and Find are
 * held to the same yes or no wherever both are called. The cases mix clear hits and misses with
 * parallel, contained and coplanar figures. The last part checks a point to triangle distance and
 * a least-squares line in the same way.
 */
#include "Wm5Reference.h"

#include <cmath>

#include <Wm4/ApprLineFit3.h>
#include <Wm4/DistVector3Triangle3.h>
#include <Wm4/IntrLine3Plane3.h>
#include <Wm4/IntrLine3Triangle3.h>
#include <Wm4/IntrSphere3Frustum3.h>
#include <Wm4/IntrTriangle3Triangle3.h>

namespace {

using V3 = Wm4::Vector3<float>;

TEST(IntrQueriesTest, LineMeetsTriangleOnBothSidesOfTheOrigin) {
  const Wm4::Triangle3<float> triangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0));
  struct Case {
    V3 origin, direction;
    bool hit;
    float t;
  };
  // The parameter counts in lengths of the direction, not in units of distance: from z = 2 with
  // direction -2 the plane is reached at t = 1. With direction +4, 2 + 4t = 0 gives t = -0.5, a
  // hit because a line runs both ways from its origin. The point (0.6, 0.6) misses since x + y =
  // 1.2 exceeds 1, and the last line runs parallel to the triangle.
  for (const Case& c : {Case{V3(0.25f, 0.25f, 2), V3(0, 0, -2), true, 1.0f},
                        Case{V3(0.25f, 0.25f, 2), V3(0, 0, 4), true, -0.5f},
                        Case{V3(0.6f, 0.6f, 1), V3(0, 0, -1), false, 0.0f},
                        Case{V3(0, 0, 1), V3(1, 0, 0), false, 0.0f}}) {
    const Wm4::Line3<float> line(c.origin, c.direction);
    Wm4::IntrLine3Triangle3<float> query(line, triangle);
    EXPECT_EQ(query.Find(), c.hit);
    EXPECT_EQ(query.Test(), c.hit);
    if (c.hit) {
      // Test has run since Find, so the parameter must still be the right one after both calls.
      EXPECT_NEAR(query.GetLineT(), c.t, 1e-6f);
    }
  }
}

TEST(IntrQueriesTest, LineMeetsPlaneUnlessParallel) {
  const Wm4::Plane3<float> plane(V3(0, 0, 1), 2.0f);
  struct Case {
    V3 origin, direction;
    bool hit;
    int type;
    float t;
  };
  // The plane is z = 2. 0 + 4t = 2 gives t = 0.5, and 5 + t = 2 gives t = -3. A line lying in the
  // plane counts as a hit of type IT_LINE with parameter 0, while the parallel one at z = 1 is
  // empty.
  for (const Case& c : {Case{V3(1, 1, 0), V3(0, 0, 4), true, Wm4::Intersector<float, V3>::IT_POINT, 0.5f},
                        Case{V3(1, 1, 5), V3(0, 0, 1), true, Wm4::Intersector<float, V3>::IT_POINT, -3.0f},
                        Case{V3(0, 0, 2), V3(1, 0, 0), true, Wm4::Intersector<float, V3>::IT_LINE, 0.0f},
                        Case{V3(0, 0, 1), V3(1, 0, 0), false, Wm4::Intersector<float, V3>::IT_EMPTY, 0.0f}}) {
    const Wm4::Line3<float> line(c.origin, c.direction);
    Wm4::IntrLine3Plane3<float> query(line, plane);
    EXPECT_EQ(query.Test(), c.hit);
    EXPECT_EQ(query.Find(), c.hit);
    EXPECT_EQ(query.GetIntersectionType(), c.type);
    if (c.hit) {
      EXPECT_FLOAT_EQ(query.GetLineT(), c.t);
    }
  }
}

TEST(IntrQueriesTest, SphereFrustumAndTriangleTriangle) {
  // Looking down -z from the origin, from 1 to 10.
  Wm4::Frustum3<float> frustum(V3(0, 0, 0), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0), 1.0f, 10.0f, 0.5f, 0.5f);
  struct Case {
    V3 center;
    float radius;
    bool meets;
  };
  // A sphere wholly inside counts as meeting. The one at z = -0.5 reaches z = -1.1, past the near
  // plane at -1; the one at z = -20 reaches -11 and stops short of the far plane at -10.
  for (const Case& c : {Case{V3(0, 0, -5), 0.1f, true}, Case{V3(0, 0, 5), 2.0f, false},
                        Case{V3(0, 0, -0.5f), 0.6f, true}, Case{V3(0, 0, -20), 9.0f, false}}) {
    const Wm4::Sphere3<float> sphere(c.center, c.radius);
    EXPECT_EQ(Wm4::IntrSphere3Frustum3<float>(sphere, frustum).Test(), c.meets) << c.center[2];
  }
  const Wm4::Triangle3<float> flat(V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0));
  // Stands in the plane y = 0.5 and cuts z = 0 from (0.5, 0.5, 0) to (1, 0.5, 0), well within the
  // flat triangle.
  const Wm4::Triangle3<float> through(V3(0.5f, 0.5f, -1), V3(0.5f, 0.5f, 1), V3(1.5f, 0.5f, 1));
  const Wm4::Triangle3<float> above(V3(0, 0, 1), V3(2, 0, 1), V3(0, 2, 1));
  EXPECT_TRUE(Wm4::IntrTriangle3Triangle3<float>(flat, through).Test());
  EXPECT_FALSE(Wm4::IntrTriangle3Triangle3<float>(flat, above).Test());
}

TEST(IntrQueriesTest, TrianglesMovingIntoContactAndTheirContactSet) {
  const Wm4::Triangle3<float> flat(V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0));
  const Wm4::Triangle3<float> above(V3(0, 0, 1), V3(2, 0, 1), V3(0, 2, 1));
  const Wm4::Triangle3<float> through(V3(0.5f, 0.5f, -1), V3(0.5f, 0.5f, 1), V3(1.5f, 0.5f, 1));
  // `above` falls at 0.5 per unit of time: contact at t = 2.
  const V3 rest(0, 0, 0), falling(0, 0, -0.5f);
  struct Case {
    float tmax;
    bool meets;
  };
  // The gap of 1 closes at speed 0.5, so a limit of 1 covers half the way and a limit of 3 goes
  // past the contact.
  for (const Case c : {Case{1.0f, false}, Case{3.0f, true}}) {
    Wm4::IntrTriangle3Triangle3<float> test(flat, above);
    // The velocities follow the order of the constructor's triangles. Swapped, the lower triangle
    // would sink away and never meet the upper one.
    EXPECT_EQ(test.Test(c.tmax, rest, falling), c.meets) << c.tmax;
    // A second object keeps the result of Find from resting on anything Test left behind.
    Wm4::IntrTriangle3Triangle3<float> find(flat, above);
    EXPECT_EQ(find.Find(c.tmax, rest, falling), c.meets) << c.tmax;
    if (c.meets) {
      EXPECT_NEAR(find.GetContactTime(), 2.0f, 1e-5f);
      EXPECT_EQ(find.GetQuantity(), 3) << "face on face: the whole triangle";
    }
  }
  Wm4::IntrTriangle3Triangle3<float> crossing(flat, through);
  ASSERT_TRUE(crossing.Find());
  EXPECT_EQ(crossing.GetIntersectionType(), crossing.IT_SEGMENT);
  // Stops here on a wrong count, because the loop below reads points 0 and 1.
  ASSERT_EQ(crossing.GetQuantity(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(crossing.GetPoint(i)[2], 0.0f, 1e-6f);
  Wm4::IntrTriangle3Triangle3<float> apart(flat, above);
  EXPECT_FALSE(apart.Find());
  EXPECT_EQ(apart.GetQuantity(), 0);
}

TEST(IntrQueriesTest, PointTriangleDistanceAndLineFit) {
  const Wm4::Triangle3<double> triangle(Wm4::Vector3<double>(0, 0, 0), Wm4::Vector3<double>(2, 0, 0),
                                        Wm4::Vector3<double>(0, 2, 0));
  struct Case {
    Wm4::Vector3<double> point;
    double distance;
  };
  // The first point is above the interior, at distance 3. The second is nearest to the corner (0,
  // 0, 0), so its distance is sqrt(9 + 16) = 5. The third lies on the long edge, at distance 0.
  for (const Case& c : {Case{{0.5, 0.5, 3}, 3.0}, Case{{-3, 0, 4}, 5.0}, Case{{1, 1, 0}, 0.0}}) {
    Wm4::DistVector3Triangle3<double> query(c.point, triangle);
    EXPECT_NEAR(query.Get(), c.distance, 1e-12);
    EXPECT_NEAR((query.GetClosestPoint1() - c.point).Length(), c.distance, 1e-12);
  }
  // These points are collinear, so the fit has no residual: the origin is their mean, (1.5, 3, 1).
  const V3 points[] = {V3(0, 0, 1), V3(1, 2, 1), V3(2, 4, 1), V3(3, 6, 1)};
  const Wm4::Line3<float> line = Wm4::OrthogonalLineFit3(4, points);
  EXPECT_NEAR(line.Origin[0], 1.5f, 1e-5f);
  EXPECT_NEAR(line.Origin[1], 3.0f, 1e-5f);
  // The fitted direction may point either way, hence the absolute value. Dividing by sqrt(5), the
  // length of (1, 2, 0), makes a parallel unit direction give 1.
  EXPECT_NEAR(std::fabs(line.Direction.Dot(V3(1, 2, 0))) / std::sqrt(5.0f), 1.0f, 1e-5f);
}

} // namespace
