/*
 * Checks the simple shapes and colours: how constructors fill the fields, what the defaults are,
 * which terms are derived, and how the values lie in memory. The expected numbers are small enough
 * to be exact in floating point, so most checks use plain equality. Degenerate points and NaN
 * channels are included because comparisons and normalising can go wrong there.
 */
#include <Wm4/Box3.h>
#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>
#include <Wm4/Frustum3.h>
#include <Wm4/Line3.h>
#include <Wm4/Plane3.h>
#include <Wm4/Segment3.h>
#include <Wm4/Sphere3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using V3 = Wm4::Vector3<float>;

TEST(Plane3Test, ConstructionAndSides) {
  // The normal is the cross product of the edges from the first point, (1, 0, 0) x (0, 1, 0), so
  // swapping the last two points would turn it round. The constant is the normal times a point, 2,
  // and (5, 5, 5) lies 5 - 2 = 3 above.
  const Wm4::Plane3<float> fromPoints(V3(0, 0, 2), V3(1, 0, 2), V3(0, 1, 2));
  EXPECT_EQ(fromPoints.Normal, V3::UNIT_Z);
  EXPECT_EQ(fromPoints.Constant, 2);
  EXPECT_EQ(fromPoints.DistanceTo(V3(5, 5, 5)), 3);
  EXPECT_EQ(fromPoints.WhichSide(V3(0, 0, 5)), 1);
  EXPECT_EQ(fromPoints.WhichSide(V3(0, 0, -5)), -1);
  EXPECT_EQ(fromPoints.WhichSide(V3(7, -3, 2)), 0);

  // The normal is taken as given, not normalised: (0, 2, 0) times (1, 3, 1) is 6, where a unit
  // normal would give 3.
  const Wm4::Plane3<float> fromNormalAndPoint(V3(0, 2, 0), V3(1, 3, 1));
  EXPECT_EQ(fromNormalAndPoint.Constant, 6);
  // Collinear points give a zero normal rather than NaN.
  const Wm4::Plane3<float> degenerate(V3(0, 0, 0), V3(1, 1, 1), V3(2, 2, 2));
  EXPECT_EQ(degenerate.Normal, V3::ZERO);
  // Normal then constant: the layout streams copy.
  static_assert(sizeof(Wm4::Plane3<float>) == 16 && sizeof(Wm4::Plane3<double>) == 32);
}

TEST(Segment3Test, EndsLieExtentAwayFromTheCentre) {
  const Wm4::Segment3<double> segment(Wm4::Vector3<double>(1, 2, 3), Wm4::Vector3<double>::UNIT_Y,
                                      2);
  // The extent is half the length: from y = 2 the ends are 2 away, at 4 and 0.
  EXPECT_EQ(segment.GetPosEnd(), Wm4::Vector3<double>(1, 4, 3));
  EXPECT_EQ(segment.GetNegEnd(), Wm4::Vector3<double>(1, 0, 3));
}

TEST(Frustum3Test, DerivedTermsFollowTheBounds) {
  // The bounds come as near, far, up, right. The derived terms are 100 / 1 = 100, -2 * 0.5 * 100 =
  // -100 and -2 * 0.75 * 100 = -150.
  Wm4::Frustum3<float> frustum(V3::ZERO, -V3::UNIT_Z, V3::UNIT_Y, V3::UNIT_X, 1, 100, 0.5f, 0.75f);
  EXPECT_EQ(frustum.GetDRatio(), 100);
  EXPECT_EQ(frustum.GetMTwoUF(), -100);
  EXPECT_EQ(frustum.GetMTwoRF(), -150);
  frustum.DMin = 2;
  // Needed after writing a bound directly and before reading the derived terms; the ratio is then
  // 100 / 2 = 50.
  frustum.Update();
  EXPECT_EQ(frustum.GetDRatio(), 50);
  // The default frame is right-handed: R = D x U.
  const Wm4::Frustum3<float> standard;
  EXPECT_EQ(standard.DVector.Cross(standard.UVector), standard.RVector);
  EXPECT_EQ(standard.GetDRatio(), 2);
}

TEST(VolumesTest, DefaultsAreEmptyAndAxisAligned) {
  const Wm4::Box3<float> box;
  EXPECT_EQ(box.Center, V3::ZERO);
  EXPECT_EQ(box.Axis[0], V3::UNIT_X);
  EXPECT_EQ(box.Axis[2], V3::UNIT_Z);
  EXPECT_EQ(box.Extent[1], 0);
  // A cyclic shift of the axes, which keeps the frame right-handed while making a mix-up of the
  // order visible.
  const V3 axes[3] = {V3::UNIT_Y, V3::UNIT_Z, V3::UNIT_X};
  const float extents[3] = {1, 2, 3};
  const Wm4::Box3<float> rotated(V3(1, 1, 1), axes, extents);
  EXPECT_EQ(rotated.Axis[0], V3::UNIT_Y);
  EXPECT_EQ(rotated.Extent[2], 3);
  const Wm4::Sphere3<float> sphere;
  EXPECT_EQ(sphere.Radius, 0);
  const Wm4::Line3<float> line(V3(1, 0, 0), V3::UNIT_Z);
  EXPECT_EQ(line.Direction, V3::UNIT_Z);
}

TEST(ColorTest, ChannelsConstantsAndTolerance) {
  EXPECT_EQ(Wm4::ColorRGB(), Wm4::ColorRGB::BLACK);
  EXPECT_EQ(Wm4::ColorRGB::WHITE, Wm4::ColorRGB(1, 1, 1));
  EXPECT_EQ(Wm4::ColorRGB::INVALID.R(), -1);
  EXPECT_EQ(Wm4::ColorRGBA::BLACK.A(), 1);
  // The default has alpha 0 and so differs from BLACK, whose alpha is 1.
  EXPECT_EQ(Wm4::ColorRGBA(), Wm4::ColorRGBA(0, 0, 0, 0));
  // The channels are packed floats with no padding or hidden members, which the raw copy below
  // relies on.
  static_assert(sizeof(Wm4::ColorRGB) == 12 && sizeof(Wm4::ColorRGBA) == 16);

  const Wm4::ColorRGBA c(0.1f, 0.2f, 0.3f, 0.4f);
  float raw[4];
  std::memcpy(raw, &c, sizeof raw);
  EXPECT_EQ(raw[3], 0.4f);

  const Wm4::ColorRGB a(0.5f, 0.5f, 0.5f);
  // A difference of 5e-7 in a channel is within the tolerance and one of 2e-6 is not.
  EXPECT_TRUE(a.Equals(Wm4::ColorRGB(0.5f, 0.5000005f, 0.5f)));
  EXPECT_FALSE(a.Equals(Wm4::ColorRGB(0.5f, 0.500002f, 0.5f)));
  // The operators compare exactly, so a pair that passes Equals can still be unequal here.
  EXPECT_NE(a, Wm4::ColorRGB(0.5f, 0.5000005f, 0.5f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN is not close to anything, itself included, so a colour with a NaN channel does not even
  // equal its twin.
  EXPECT_FALSE(Wm4::ColorRGB(nan, 0, 0).Equals(Wm4::ColorRGB(nan, 0, 0)));
  EXPECT_FALSE(c.Equals(Wm4::ColorRGBA(0.1f, 0.2f, 0.3f, 0.41f)));
}

} // namespace
