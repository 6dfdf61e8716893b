/*
 * Compares the ray and triangle query of Wm4 with the one of Wild Magic 5 on a table of rays, for
 * both real types, and then checks how a query object behaves when it is used again. A row goes
 * through both libraries, and its results must agree exactly before the hit point is rebuilt in
 * two ways. The second test pins down that the query refers to the caller's shapes and what it
 * keeps after a miss.
 */
#include "Wm5Reference.h"

#include <Wm4/IntrRay3Triangle3.h>

#include <Wm5IntrRay3Triangle3.h>

namespace {

template <typename Real> class IntrRay3Triangle3Test : public ::testing::Test {};
TYPED_TEST_SUITE(IntrRay3Triangle3Test, wm4test::RealTypes);

TYPED_TEST(IntrRay3Triangle3Test, AgreesWithWildMagic5) {
  using V3 = Wm4::Vector3<TypeParam>;
  const Wm4::Triangle3<TypeParam> triangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0));
  struct Case {
    const char* name;
    V3 origin, direction;
    bool hit;
  };
  // Borders belong to the triangle: edge, corner and hypotenuse are hits. The slanted ray reaches
  // (0.5, 0.5, 0) at t = 1. A ray lying in the plane is a miss even though it runs across the
  // triangle.
  const Case cases[] = {
      {"inside, from the front", V3(0.25, 0.25, 1), V3(0, 0, -1), true},
      {"inside, from the back", V3(0.25, 0.25, -1), V3(0, 0, 1), true},
      {"slanted, unnormalised direction", V3(-1, -1, 2), V3(1.5, 1.5, -2), true},
      {"on an edge", V3(0.5, 0, 1), V3(0, 0, -1), true},
      {"on the hypotenuse", V3(0.5, 0.5, 1), V3(0, 0, -1), true},
      {"on a vertex", V3(1, 0, 3), V3(0, 0, -1), true},
      {"origin on the triangle", V3(0.2, 0.2, 0), V3(0, 0, 1), true},
      {"just outside an edge", V3(0.5, -1e-3, 1), V3(0, 0, -1), false},
      {"outside the hypotenuse", V3(0.6, 0.6, 1), V3(0, 0, -1), false},
      {"triangle behind the origin", V3(0.25, 0.25, 1), V3(0, 0, 1), false},
      {"parallel, in the plane", V3(-1, 0.25, 0), V3(1, 0, 0), false},
      {"parallel, above the plane", V3(-1, 0.25, 1), V3(1, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Wm4::Ray3<TypeParam> ray(c.origin, c.direction);
    Wm4::IntrRay3Triangle3<TypeParam> ours(ray, triangle);
    // The Wild Magic 5 query keeps pointers to its inputs, so the converted shapes need names that
    // outlive it.
    const auto ray5 = wm4test::toWm5(ray);
    const auto triangle5 = wm4test::toWm5(triangle);
    Wm5::IntrRay3Triangle3<TypeParam> theirs(ray5, triangle5);

    EXPECT_EQ(ours.Test(), c.hit);
    EXPECT_EQ(theirs.Test(), c.hit);
    ASSERT_EQ(ours.Find(), c.hit);
    ASSERT_EQ(theirs.Find(), c.hit);
    EXPECT_EQ(ours.GetIntersectionType(), theirs.GetIntersectionType());
    // A miss writes no parameter or barycentrics, so there is nothing to compare.
    if (!c.hit) continue;
    // Exact equality on purpose: even a reordered sum that rounds differently would fail here.
    EXPECT_EQ(ours.GetRayT(), theirs.GetRayParameter());
    EXPECT_EQ(ours.GetTriB0(), theirs.GetTriBary0());
    EXPECT_EQ(ours.GetTriB1(), theirs.GetTriBary1());
    EXPECT_EQ(ours.GetTriB2(), theirs.GetTriBary2());
    // The hit point from the ray and from the barycentrics agree.
    const V3 fromRay = c.origin + c.direction * ours.GetRayT();
    // The weights belong to the corners in index order; the point (0.25, 0.25) has 0.5, 0.25 and
    // 0.25.
    const V3 fromTriangle = triangle.V[0] * ours.GetTriB0() + triangle.V[1] * ours.GetTriB1() +
                            triangle.V[2] * ours.GetTriB2();
    wm4test::expectNear(fromRay, fromTriangle, 3, wm4test::kTolerance<TypeParam>);
  }
}

TEST(IntrRay3Triangle3RefTest, QueryReadsTheCallersObjects) {
  using V3 = Wm4::Vector3<float>;
  Wm4::Ray3<float> ray(V3(0.25f, 0.25f, 1), V3(0, 0, -1));
  Wm4::Triangle3<float> triangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0));
  Wm4::IntrRay3Triangle3<float> query(ray, triangle);
  // The same address shows that no copy is made, so the ray has to live as long as the query.
  EXPECT_EQ(&query.GetRay(), &ray);
  ASSERT_TRUE(query.Find());
  EXPECT_FLOAT_EQ(query.GetRayT(), 1);
  EXPECT_EQ(query.GetIntersectionType(), query.IT_POINT);

  // A change to the ray is seen by the next query; a miss keeps the last hit.
  ray.Origin = V3(0.25f, 0.25f, 3);
  ASSERT_TRUE(query.Find());
  EXPECT_FLOAT_EQ(query.GetRayT(), 3);
  // The type is reset by the miss but the parameter 3 stays, so a caller must look at the result
  // of Find before using GetRayT.
  ray.Origin = V3(5, 5, 3);
  EXPECT_FALSE(query.Find());
  EXPECT_EQ(query.GetIntersectionType(), query.IT_EMPTY);
  EXPECT_FLOAT_EQ(query.GetRayT(), 3);
}

} // namespace
