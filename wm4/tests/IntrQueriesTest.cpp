#include "Wm5Reference.h"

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
  for (const Case& c : {Case{V3(0.25f, 0.25f, 2), V3(0, 0, -2), true, 1.0f},
                        Case{V3(0.25f, 0.25f, 2), V3(0, 0, 4), true, -0.5f},
                        Case{V3(0.6f, 0.6f, 1), V3(0, 0, -1), false, 0.0f},
                        Case{V3(0, 0, 1), V3(1, 0, 0), false, 0.0f}}) {
    const Wm4::Line3<float> line(c.origin, c.direction);
    Wm4::IntrLine3Triangle3<float> query(line, triangle);
    EXPECT_EQ(query.Find(), c.hit);
    EXPECT_EQ(query.Test(), c.hit);
    if (c.hit) EXPECT_NEAR(query.GetLineT(), c.t, 1e-6f);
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
  for (const Case& c : {Case{V3(0, 0, -5), 0.1f, true}, Case{V3(0, 0, 5), 2.0f, false},
                        Case{V3(0, 0, -0.5f), 0.6f, true}, Case{V3(0, 0, -20), 9.0f, false}}) {
    const Wm4::Sphere3<float> sphere(c.center, c.radius);
    EXPECT_EQ(Wm4::IntrSphere3Frustum3<float>(sphere, frustum).Test(), c.meets) << c.center[2];
  }
  const Wm4::Triangle3<float> flat(V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0));
  const Wm4::Triangle3<float> through(V3(0.5f, 0.5f, -1), V3(0.5f, 0.5f, 1), V3(1.5f, 0.5f, 1));
  const Wm4::Triangle3<float> above(V3(0, 0, 1), V3(2, 0, 1), V3(0, 2, 1));
  EXPECT_TRUE(Wm4::IntrTriangle3Triangle3<float>(flat, through).Test());
  EXPECT_FALSE(Wm4::IntrTriangle3Triangle3<float>(flat, above).Test());
}

} // namespace
