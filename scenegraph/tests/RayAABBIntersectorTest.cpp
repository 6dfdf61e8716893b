/*
 * Compares the ways of intersecting a ray with an axis-aligned box: Find, FindScalar, Intersect
 * and FindFirst. A hand-worked table fixes hits and distances, one test covers rotated and scaled
 * boxes, and random rays then check that Find and FindScalar agree. Distances are ray parameters,
 * in multiples of the direction's length, and may be negative.
 */
#include <qzSceneGraph/qzRayAABBIntersector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using qz::qzRayAABBIntersector;
using V = Wm4::Vector3<float>;
using Ray = Wm4::Ray3<float>;
using Box = Wm4::Box3<float>;

Box unitBoxAt(const V& centre) {
  Box box;
  box.Center = centre;
  box.Extent[0] = box.Extent[1] = box.Extent[2] = 1.0f;
  return box;
}

// NaN never equals itself, so two NaN results need their own branch to count as the same.
void expectSameFloat(float a, float b, const char* what) {
  if (std::isnan(a) || std::isnan(b))
    EXPECT_TRUE(std::isnan(a) && std::isnan(b)) << what;
  else
    EXPECT_EQ(a, b) << what;
}

TEST(RayAABBIntersector, TableOfRaysAgreesBetweenLanesAndScalar) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Ray ray;
    Box box;
    // A hit needs entry <= exit and exit >= 0: a box wholly behind the origin is a miss, one left
    // exactly at the origin is a hit.
    bool hit;
    float entry, exit;
  };
  // The corner case by slabs: x from -1 to 1 gives 1 to 3, y from 3 to 5 gives 3 to 5, so entry
  // and exit meet at 3. A zero component outside its slab pushes the exit to -inf and spoils the
  // overlap.
  const Case cases[] = {
      {"straight through", Ray(V(-5, 0, 0), V(1, 0, 0)), unitBoxAt(V(0, 0, 0)), true, 4, 6},
      {"origin inside", Ray(V(0, 0, 0), V(0, 0, 2)), unitBoxAt(V(0, 0, 0)), true, -0.5f, 0.5f},
      {"box behind", Ray(V(5, 0, 0), V(1, 0, 0)), unitBoxAt(V(0, 0, 0)), false, -6, -4},
      {"exit exactly 0", Ray(V(1, 0, 0), V(1, 0, 0)), unitBoxAt(V(0, 0, 0)), true, -2, 0},
      {"grazing an edge", Ray(V(-5, 1, 1), V(1, 0, 0)), unitBoxAt(V(0, 0, 0)), true, 4, 6},
      {"touching a corner diagonally", Ray(V(-2, 0, 0), V(1, 1, 0)), unitBoxAt(V(0, 4, 0)), true, 3, 3},
      {"zero components inside their slabs", Ray(V(0.5f, 0.5f, -5), V(0, 0, 1)), unitBoxAt(V(0, 0, 0)), true, 4, 6},
      {"zero component outside its slab", Ray(V(3, 0, -5), V(0, 0, 1)), unitBoxAt(V(0, 0, 0)), false, 4, -inf},
      {"zero component on the slab's face", Ray(V(1, 0, -5), V(0, 0, 1)), unitBoxAt(V(0, 0, 0)), true, 4, 6},
      {"all components zero, origin inside", Ray(V(0, 0, 0), V(0, 0, 0)), unitBoxAt(V(0, 0, 0)), true, -inf, inf},
      {"long direction", Ray(V(-5, 0, 0), V(4, 0, 0)), unitBoxAt(V(0, 0, 0)), true, 1, 1.5f},
  };
  for (const Case& c : cases) {
    float entry = 0, exit = 0, scalarEntry = 0, scalarExit = 0, first = 0;
    EXPECT_EQ(qzRayAABBIntersector::Find(c.ray, c.box, entry, exit), c.hit) << c.what;
    EXPECT_EQ(qzRayAABBIntersector::FindScalar(c.ray, c.box, scalarEntry, scalarExit), c.hit) << c.what;
    EXPECT_EQ(qzRayAABBIntersector::Intersect(c.ray, c.box), c.hit) << c.what;
    EXPECT_EQ(qzRayAABBIntersector::FindFirst(c.ray, c.box, first), c.hit) << c.what;
    // Entry and exit are checked on misses too, so they must be written whatever the result.
    EXPECT_FLOAT_EQ(entry, c.entry) << c.what;
    EXPECT_FLOAT_EQ(exit, c.exit) << c.what;
    expectSameFloat(scalarEntry, entry, c.what);
    expectSameFloat(scalarExit, exit, c.what);
    expectSameFloat(first, entry, c.what);
  }
}

TEST(RayAABBIntersector, RotatedBoxIsReadAlignedAndTheScaledFormScalesTheBox) {
  Box rotated = unitBoxAt(V(0, 0, 0));
  // Turned by 45 degrees the corners reach 1.41 along y, past 1.2, while the aligned box ends at
  // 1.
  const float s = std::sqrt(0.5f);
  rotated.Axis[0] = V(s, s, 0);
  rotated.Axis[1] = V(-s, s, 0);
  float entry = 0, exit = 0;
  // Along y = 1.2 the rotated box would be hit; the aligned one is not.
  EXPECT_FALSE(qzRayAABBIntersector::Find(Ray(V(-5, 1.2f, 0), V(1, 0, 0)), rotated, entry, exit));

  const float origin[3] = {-5, 1.5f, 0}, direction[3] = {1, 0, 0}, centre[3] = {0, 0, 0}, half[3] = {1, 1, 1};
  EXPECT_FALSE(qzRayAABBIntersector::FindFirst(origin, direction, centre, half, 1.0f, entry));
  // Doubled, the half width 2 covers y = 1.5 and the ray enters at x = -2, three units from -5.
  EXPECT_TRUE(qzRayAABBIntersector::FindFirst(origin, direction, centre, half, 2.0f, entry));
  EXPECT_FLOAT_EQ(entry, 3.0f);
}

// Random rays, many with zero components and origins on slab faces: the
// lanes and the scalar path give the same bits.
TEST(RayAABBIntersector, RandomRaysAgreeBitForBit) {
  std::mt19937 random(29);
  // A few small integers make zero components and origins exactly on faces common, and their
  // halves are exact in floats.
  std::uniform_int_distribution<int> pick(-3, 3);
  for (int i = 0; i < 20000; ++i) {
    const Ray ray(V(float(pick(random)), float(pick(random)), float(pick(random))),
                  V(float(pick(random)) * 0.5f, float(pick(random)) * 0.5f, float(pick(random)) * 0.5f));
    const Box box = unitBoxAt(V(float(pick(random)) * 0.5f, 0, float(pick(random)) * 0.5f));
    float entry, exit, scalarEntry, scalarExit;
    const bool lanes = qzRayAABBIntersector::Find(ray, box, entry, exit);
    ASSERT_EQ(lanes, qzRayAABBIntersector::FindScalar(ray, box, scalarEntry, scalarExit)) << i;
    expectSameFloat(entry, scalarEntry, "entry");
    expectSameFloat(exit, scalarExit, "exit");
  }
}

} // namespace
