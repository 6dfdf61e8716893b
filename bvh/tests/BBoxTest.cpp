/*
 * Pins the results of qzBBox and qzBBox2D on small boxes whose answers can be worked out by hand.
 * Expectations compare floats for exact equality, so inputs are mostly small integers and short
 * binary fractions. The tests share no state beyond two constants and two helpers, one making a
 * box from its extents and one comparing six bounds. The cases gather at the boundaries: tied
 * extents, empty and flat boxes, NaN operands, contact without overlap, and rays or segments
 * parallel to a slab.
 */
#include <qzCommonAddOns/qzBBox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

namespace {

using V3 = Wm4::Vector3<float>;
using V2 = Wm4::Vector2<float>;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The minimum corner is the origin, so the maximum corner equals the extents and no subtraction
// can round them.
qzBBox extents(float ex, float ey, float ez) { return qzBBox::Make(0, 0, 0, ex, ey, ez); }

// Exact comparison: a NaN bound fails here, since NaN equals nothing, while -0 and 0 pass as
// equal.
void expectBox(const qzBBox& box, float x0, float y0, float z0, float x1, float y1, float z1) {
  EXPECT_EQ(box.xMin(), x0);
  EXPECT_EQ(box.yMin(), y0);
  EXPECT_EQ(box.zMin(), z0);
  EXPECT_EQ(box.xMax(), x1);
  EXPECT_EQ(box.yMax(), y1);
  EXPECT_EQ(box.zMax(), z1);
}

TEST(BBox, ExtentTieRules) {
  struct Case {
    float ex, ey, ez;
    qzBBox::tAxis largest, smallest;
  };
  // X is reported only when it strictly beats both other axes, and Y wins a tie with Z. So (2, 1,
  // 2) is largest on Z, not X, and (1, 2, 1) is smallest on Z.
  const Case cases[] = {
      {3, 2, 2, qzBBox::eAxisX, qzBBox::eAxisY}, {2, 2, 2, qzBBox::eAxisY, qzBBox::eAxisY},
      {2, 1, 2, qzBBox::eAxisZ, qzBBox::eAxisY}, {2, 2, 1, qzBBox::eAxisY, qzBBox::eAxisZ},
      {1, 2, 2, qzBBox::eAxisY, qzBBox::eAxisX}, {1, 1, 2, qzBBox::eAxisZ, qzBBox::eAxisY},
      {1, 2, 1, qzBBox::eAxisY, qzBBox::eAxisZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ex << "," << c.ey << "," << c.ez);
    // Both calls write this output, so it has to be checked after the first call, before the
    // second overwrites it.
    qzBBox::tAxis axis;
    const qzBBox box = extents(c.ex, c.ey, c.ez);
    EXPECT_EQ(box.getMaxExtent(axis), std::max({c.ex, c.ey, c.ez}));
    EXPECT_EQ(axis, c.largest);
    EXPECT_EQ(box.getMinExtent(axis), std::min({c.ex, c.ey, c.ez}));
    EXPECT_EQ(axis, c.smallest);
  }
  // Any code other than X and Y reads Z.
  EXPECT_EQ(extents(1, 2, 3).getExtent(static_cast<qzBBox::tAxis>(0xC0000000u)), 3.0f);
}

TEST(BBox, EmptyPointAndTouchingBoxes) {
  const qzBBox empty;
  const qzBBox b = qzBBox::Make(1, 2, 3, 4, 5, 6);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty.hasExtent());
  EXPECT_FALSE(empty.contains(V3(0, 0, 0)));
  EXPECT_FALSE(empty.overlaps(b));
  EXPECT_FALSE(b.overlaps(empty));
  EXPECT_FALSE(empty.overlaps(empty));
  // Infinite, where the point box below gives 0: the half area alone tells an empty box from a
  // flat one.
  EXPECT_EQ(empty.halfArea(), kInf);
  // An empty box is the neutral start of a union, so bounds can be gathered from a default box
  // without treating the first operand apart.
  expectBox(empty.bboxUnion(b), 1, 2, 3, 4, 5, 6);
  expectBox(empty.expand(V3(7, 8, 9)), 7, 8, 9, 7, 8, 9);

  // A single point counts as a box with closed bounds: it contains its own point but has no
  // interior, so the strict test fails.
  const qzBBox point(V3(1, 2, 3));
  EXPECT_FALSE(point.isEmpty());
  EXPECT_FALSE(point.hasExtent());
  EXPECT_TRUE(point.contains(V3(1, 2, 3)));
  EXPECT_FALSE(point.strictlyContains(V3(1, 2, 3)));
  EXPECT_EQ(point.halfArea(), 0.0f);

  const qzBBox a = qzBBox::Make(0, 0, 0, 1, 1, 1);
  // Shares just the face x = 1 with a. The closed test accepts that contact, the strict one does
  // not, and the intersection is a box of zero thickness in X that is still not empty.
  const qzBBox face = qzBBox::Make(1, 0, 0, 2, 1, 1);
  EXPECT_TRUE(a.overlaps(face));
  EXPECT_FALSE(a.strictlyOverlaps(face));
  const qzBBox flat = a.bboxIntersection(face);
  EXPECT_FALSE(flat.isEmpty());
  EXPECT_FALSE(flat.hasExtent());
  expectBox(flat, 1, 0, 0, 1, 1, 1);
  EXPECT_TRUE(a.bboxIntersection(qzBBox::Make(3, 3, 3, 4, 4, 4)).isEmpty());

  // Make keeps the corners as given, so swapped corners read as empty; RobustMake orders each
  // coordinate by itself, turning X from (1, 0) into [0, 1] and leaving Y at [0, 2].
  EXPECT_TRUE(qzBBox::Make(V3(1, 1, 1), V3(0, 0, 0)).isEmpty());
  expectBox(qzBBox::RobustMake(V3(1, 0, 5), V3(0, 2, 3)), 0, 0, 3, 1, 2, 5);
  expectBox(qzBBox::RobustMake(1, 0, 5, 0, 2, 3), 0, 0, 3, 1, 2, 5);
}

// A NaN coordinate must leave the bound it meets unchanged while the numeric coordinates still
// apply. The three steps work on one box, each starting from the result of the step before: Y
// grows to [-1, 2], Z to [0, 5], then Y is cut back to [0, 1].
TEST(BBox, NaNOperandsLeaveBounds) {
  qzBBox box = qzBBox::Make(0, 0, 0, 1, 1, 1);
  box.selfUnion(qzBBox::Make(kNaN, -1, kNaN, kNaN, 2, kNaN));
  expectBox(box, 0, -1, 0, 1, 2, 1);
  box.selfExpand(V3(kNaN, kNaN, 5));
  expectBox(box, 0, -1, 0, 1, 2, 5);
  box.selfIntersection(qzBBox::Make(kNaN, 0, kNaN, kNaN, 1, kNaN));
  expectBox(box, 0, 0, 0, 1, 1, 5);
}

TEST(BBox, DerivedBoxes) {
  const qzBBox box = qzBBox::Make(0, 0, 0, 4, 2, 2);
  expectBox(box.grow(1), -1, -1, -1, 5, 3, 3);
  // Shrinking by 1.5 turns Y from [0, 2] into [1.5, 0.5]. One inverted axis is enough for an empty
  // box, although X is still ordered at [1.5, 2.5].
  EXPECT_TRUE(box.grow(-1.5f).isEmpty());

  qzBBox left = box;
  // split cuts the receiver down to the part below the plane and returns the part above it.
  const qzBBox right = left.split(qzBBox::eAxisX, 1);
  expectBox(left, 0, 0, 0, 1, 2, 2);
  expectBox(right, 1, 0, 0, 4, 2, 2);
  // The plane z = 5 lies beyond zMax = 2, so the left part is the whole box and is not stretched
  // to the plane.
  expectBox(box.splitLeft(qzBBox::eAxisZ, 5), 0, 0, 0, 4, 2, 2);
  expectBox(box.splitRight(qzBBox::eAxisY, 1), 0, 1, 0, 4, 2, 2);
  // Below the box: the receiver empties, the returned part is the whole box.
  qzBBox below = box;
  const qzBBox whole = below.split(qzBBox::eAxisY, -1);
  EXPECT_TRUE(below.isEmpty());
  expectBox(whole, 0, 0, 0, 4, 2, 2);

  const V3 p = box.projectOntoBBox(V3(-3, 1, 9));
  EXPECT_EQ(p, V3(0, 1, 2));
  // The first three components are clamped to the box; the fourth passes through unchanged.
  const Wm4::Vector4<float> q = box.projectOntoBBox(Wm4::Vector4<float>(9, -1, 1, 7));
  EXPECT_EQ(q, Wm4::Vector4<float>(4, 0, 1, 7));

  const Wm4::Box3<float> oriented = box.convert();
  EXPECT_EQ(oriented.Center, V3(2, 1, 1));
  EXPECT_EQ(oriented.Axis[1], V3::UNIT_Y);
  // Extents of the oriented box are half lengths: the side of 4 along X gives 2.
  EXPECT_EQ(oriented.Extent[0], 2.0f);
  EXPECT_EQ(oriented.Extent[2], 1.0f);
  // For sides 4, 2 and 2 the three distinct faces add up to 8 + 8 + 4 = 20.
  EXPECT_EQ(box.halfArea(), 4.0f * 4 + 2 * 2);
  EXPECT_EQ(qzBBox::Make(1, 1, 1, 2, 4, 8).getCenter(), V3(1.5f, 2.5f, 4.5f));
}

TEST(BBox, PlaneAndSphere) {
  const qzBBox box = qzBBox::Make(0, 0, 0, 1, 1, 1);
  EXPECT_TRUE(box.overlapsPlane(V3(1, 0, 0), -0.5f));
  EXPECT_TRUE(box.overlapsPlane(V3(2, 0, 0), -2.0f)); // touches the face x = 1
  // The plane is n.p + d = 0. The corner (1, 1, 1) reaches the largest sum, 3, which stays short
  // of 3.1.
  EXPECT_FALSE(box.overlapsPlane(V3(1, 1, 1), -3.1f));
  // With a negative normal the origin gives 1.9 and the corner (1, 1) gives -0.1; the signs
  // differ, so the plane cuts the box.
  EXPECT_TRUE(box.overlapsPlane(V3(-1, -1, 0), 1.9f));

  EXPECT_TRUE(box.overlapsSphere(V3(0.5f, 0.5f, 0.5f), 0.0f));
  EXPECT_TRUE(box.overlapsSphere(V3(1, 1, 1), 0.0f)); // on the corner: inside
  // The second argument is compared as a squared radius. The centre is 2 away from the face x = 1,
  // and 4 is not enough because an outside centre needs a strictly larger value.
  EXPECT_FALSE(box.overlapsSphere(V3(3, 0.5f, 0.5f), 4.0f));
  EXPECT_TRUE(box.overlapsSphere(V3(3, 0.5f, 0.5f), 4.001f));
  EXPECT_FALSE(box.overlapsSphere(V3(2, 2, 0.5f), 2.0f));
}

TEST(BBox, Triangle) {
  const qzBBox box = qzBBox::Make(-1, -1, -1, 1, 1, 1);
  // Lies in the plane of the face x = 1.
  EXPECT_TRUE(box.overlapsTriangle(V3(1, -3, -3), V3(1, 3, -3), V3(1, 0, 3)));
  // Only its vertex touches the box.
  EXPECT_TRUE(box.overlapsTriangle(V3(1, 1, 1), V3(3, 1, 1), V3(1, 3, 1)));
  // All three vertices are outside, yet the triangle covers the whole cross-section of the box at
  // z = 0, so testing vertices alone would miss it.
  EXPECT_TRUE(box.overlapsTriangle(V3(-5, -5, 0), V3(5, -5, 0), V3(0, 5, 0)));
  EXPECT_FALSE(box.overlapsTriangle(V3(1.1f, -3, -3), V3(1.1f, 3, -3), V3(1.1f, 0, 3)));
  // The plane x + y + z = 3.3 passes beside the corner (1, 1, 1); the
  // triangle is large, so the box faces and the edge directions all overlap
  // and only the plane separates. At 2.9 the plane cuts the corner off.
  const auto onPlane = [](float s) {
    // The coordinates add up to s + 1 - 0.5 - 0.5 = s, which puts each vertex on the plane x + y +
    // z = s.
    return std::array<V3, 3>{V3(s + 1, -0.5f, -0.5f), V3(-0.5f, s + 1, -0.5f), V3(-0.5f, -0.5f, s + 1)};
  };
  const auto beside = onPlane(3.3f);
  EXPECT_TRUE(box.overlaps(qzBBox::RobustMake(beside[0], beside[1]).expand(beside[2])));
  EXPECT_FALSE(box.overlapsTriangle(beside[0], beside[1], beside[2]));
  const auto cutting = onPlane(2.9f);
  EXPECT_TRUE(box.overlapsTriangle(cutting[0], cutting[1], cutting[2]));
  // In the plane z = 0, which cuts the box, with a box overlapping the
  // box's: only the direction (1, 1, 0) across its first edge separates.
  EXPECT_FALSE(box.overlapsTriangle(V3(1.5f, 0.8f, 0), V3(0.8f, 1.5f, 0), V3(2, 2, 0)));
  // The first edge now lies on x + y = 1.9, below the corner sum of 2, where the edge above lay on
  // 2.3.
  EXPECT_TRUE(box.overlapsTriangle(V3(1.5f, 0.4f, 0), V3(0.4f, 1.5f, 0), V3(2, 2, 0)));
}

TEST(BBox, Ray) {
  const qzBBox box = qzBBox::Make(0, 0, 0, 1, 1, 1);
  struct Case {
    V3 origin, dir;
    bool hit;
    float tmin, tmax;
  };
  // Parameters are multiples of dir, not distances: from x = 2 with direction -2 the ray enters at
  // (1 - 2) / -2 = 0.5 and leaves at (0 - 2) / -2 = 1.
  const Case cases[] = {
      {V3(-1, 0.5f, 0.5f), V3(1, 0, 0), true, 1, 2},
      {V3(2, 0.5f, 0.5f), V3(-2, 0, 0), true, 0.5f, 1},
      // Zero direction component, origin outside that slab: both infinite.
      {V3(-1, 2, 0.5f), V3(1, 0, 0), false, 1, -kInf},
      {V3(-1, -2, 0.5f), V3(1, 0, 0), false, kInf, 2},
      // Origin on a slab plane with a zero component: 0/0 keeps t2 there.
      {V3(-1, 0, 0.5f), V3(1, 0, 0), false, kInf, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin[0] << "," << c.origin[1] << " dir " << c.dir[0]);
    // The interval is both input and output, so it is reset for each case; starting infinite, it
    // ends as the slabs' own limits.
    float tmin = -kInf, tmax = kInf;
    EXPECT_EQ(box.intersectRay(c.origin, c.dir, tmin, tmax), c.hit);
    EXPECT_EQ(tmin, c.tmin);
    EXPECT_EQ(tmax, c.tmax);
  }
  float tmin = 0, tmax = 1.5f;
  EXPECT_TRUE(box.intersectRay(V3(-1, 0.5f, 0.5f), V3(1, 0, 0), tmin, tmax));
  EXPECT_EQ(tmax, 1.5f);
  // The previous call may have narrowed the interval, so both ends are set again. The box is
  // entered at 1, after this limit of 0.5.
  tmin = 0;
  tmax = 0.5f;
  EXPECT_FALSE(box.intersectRay(V3(-1, 0.5f, 0.5f), V3(1, 0, 0), tmin, tmax));
}

TEST(BBox2D, OperationsAndSegments) {
  const qzBBox2D box = qzBBox2D::Make(0, 0, 2, 1);
  EXPECT_EQ(box.area(), 2.0f);
  EXPECT_EQ(box.getCenter(), V2(1, 0.5f));
  EXPECT_TRUE(qzBBox2D().isEmpty());
  EXPECT_TRUE(qzBBox2D::Make(2, 0, 1, 1).isEmpty());
  const qzBBox2D robust = qzBBox2D::RobustMake(2, 0, 1, 1);
  EXPECT_EQ(robust.getMinPoint(), V2(1, 0));
  EXPECT_TRUE(box.overlaps(qzBBox2D::Make(2, 1, 3, 3)));
  EXPECT_FALSE(box.strictlyOverlaps(qzBBox2D::Make(2, 1, 3, 3)));
  EXPECT_EQ(box.bboxUnion(qzBBox2D(V2(-1, 5))).getMaxPoint(), V2(2, 5));
  EXPECT_EQ(box.projectOntoBBox(V2(5, -5)), V2(2, 0));
  // Y becomes [0.6, 0.4] and empties the box, while X keeps [0.6, 1.4].
  EXPECT_TRUE(box.grow(-0.6f).isEmpty());

  struct Case {
    V2 p0, p1;
    bool hit;
  };
  // The segment ends at its two points, so a line that meets the box outside them does not count.
  const Case cases[] = {
      {V2(-1, 0.5f), V2(3, 0.5f), true},   // parallel to X inside the Y slab
      {V2(0.5f, -1), V2(0.5f, 0.2f), true}, // parallel to Y, ends inside
      {V2(-1, 2), V2(3, 2), false},         // parallel, outside the slab
      {V2(-2, 0.5f), V2(-1, 0.5f), false},  // the line meets the box beyond p1
      {V2(3, 0.5f), V2(4, 0.5f), false},    // and before p0
      {V2(-1, -1), V2(3, 3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p0[0] << "," << c.p0[1] << " -> " << c.p1[0] << "," << c.p1[1]);
    EXPECT_EQ(box.intersectSegment(c.p0, c.p1), c.hit);
  }
}

} // namespace
