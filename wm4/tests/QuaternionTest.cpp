/*
 * Tests the quaternions against Wild Magic 5 and against their own matrices: storage order,
 * products, conversions, axis and angle, interpolation and inverse. Random rotations from the
 * fixture cover the general case, and fixed values reach the branches that random input would
 * seldom hit. A quaternion and its negative stand for the same rotation, which decides where signs
 * are compared as they are and where they are aligned first.
 */
#include "Wm5Reference.h"

#include <Wm4/Quaternion.h>

#include <cmath>

namespace {

using wm4test::kTolerance;

template <typename Real> class QuaternionTest : public ::testing::Test {
protected:
  Wm4::Quaternion<Real> randomRotation() {
    // An angle within 3 stays below PI, so half of it is at most 1.5 and w = cos(1.5), about 0.07,
    // remains positive.
    return Wm4::Quaternion<Real>(mRandom.unitVector<Real>(), Real(mRandom.uniform(-3, 3)));
  }
  wm4test::Random mRandom;
};
TYPED_TEST_SUITE(QuaternionTest, wm4test::RealTypes);

TYPED_TEST(QuaternionTest, StoresWFirst) {
  const Wm4::Quaternion<TypeParam> q(1, 2, 3, 4);
  EXPECT_EQ(q[0], 1);
  EXPECT_EQ(q.W(), 1);
  EXPECT_EQ(q.X(), 2);
  EXPECT_EQ(q.Z(), 4);
  // Four packed reals and nothing else, in the order w, x, y, z.
  EXPECT_EQ(sizeof q, 4 * sizeof(TypeParam));
  EXPECT_EQ(Wm4::Quaternion<TypeParam>::IDENTITY, (Wm4::Quaternion<TypeParam>(1, 0, 0, 0)));
}

TYPED_TEST(QuaternionTest, ConventionsAgreeWithWildMagic5) {
  for (int i = 0; i < 100; ++i) {
    const auto p = this->randomRotation();
    const auto q = this->randomRotation();
    const auto p5 = wm4test::toWm5(p);
    const auto q5 = wm4test::toWm5(q);
    wm4test::expectNear(p * q, p5 * q5, 4, kTolerance<TypeParam>);
    wm4test::expectNear(p.Inverse(), p5.Inverse(), 4, kTolerance<TypeParam>);

    Wm4::Matrix3<TypeParam> rot;
    p.ToRotationMatrix(rot);
    Wm5::Matrix3<TypeParam> rot5;
    p5.ToRotationMatrix(rot5);
    wm4test::expectNear(static_cast<const TypeParam*>(rot), rot5.operator const TypeParam*(), 9,
                        kTolerance<TypeParam>);

    Wm5::Quaternion<TypeParam> back5;
    back5.FromRotationMatrix(wm4test::toWm5(rot));
    // Both libraries start from the same matrix and the sign is not aligned, so they must pick the
    // same one of the two possible quaternions.
    wm4test::expectNear(Wm4::Quaternion<TypeParam>(rot), back5, 4, kTolerance<TypeParam>);

    const auto v = this->mRandom.template vector<TypeParam>();
    wm4test::expectNear(p.Rotate(v), rot * v, 3, kTolerance<TypeParam>);
    // Rotating by p * q rotates by q first.
    wm4test::expectNear((p * q).Rotate(v), p.Rotate(q.Rotate(v)), 3, kTolerance<TypeParam> * 10);
  }
}

TYPED_TEST(QuaternionTest, RotationMatrixRoundTripsUpToSign) {
  // Each branch of the matrix-to-quaternion method: positive trace, and each
  // of the three diagonal entries the largest.
  const Wm4::Quaternion<TypeParam> cases[] = {
      {1, 0, 0, 0},
      {0, 1, 0, 0},
      {0, 0, 1, 0},
      {0, 0, 0, 1},
      {TypeParam(0.5), 0.5, 0.5, 0.5},
      {TypeParam(0.1), TypeParam(0.7), TypeParam(0.1), TypeParam(-0.7)},
  };
  // Taken by value because Normalize changes it. The trace of the matrix is 4 * w * w - 1: 3 for
  // the identity, -1 for the three half turns, 0 for the equal halves and -0.96 for the last row.
  for (auto q : cases) {
    q.Normalize();
    Wm4::Matrix3<TypeParam> rot;
    q.ToRotationMatrix(rot);
    const Wm4::Quaternion<TypeParam> back(rot);
    // The way back may return -q for q, so the sign is matched through the dot product before
    // comparing.
    const TypeParam sign = back.Dot(q) < 0 ? -1 : 1;
    wm4test::expectNear(back * sign, q, 4, kTolerance<TypeParam>);
  }
}

TYPED_TEST(QuaternionTest, AxisAngleRoundTrips) {
  using V3 = Wm4::Vector3<TypeParam>;
  Wm4::Quaternion<TypeParam> q(V3(0, 0, 1), TypeParam(0.5));
  V3 axis;
  TypeParam angle = 0;
  q.ToAxisAngle(axis, angle);
  EXPECT_NEAR(angle, 0.5, kTolerance<TypeParam>);
  wm4test::expectNear(axis, V3::UNIT_Z, 3, kTolerance<TypeParam>);

  // No vector part: the x axis and no angle.
  Wm4::Quaternion<TypeParam>::IDENTITY.ToAxisAngle(axis, angle);
  EXPECT_EQ(axis, V3::UNIT_X);
  EXPECT_EQ(angle, 0);
  // w slightly beyond 1 still gives a finite angle.
  Wm4::Quaternion<TypeParam>(TypeParam(-1.0000001), 0, TypeParam(1e-3), 0).ToAxisAngle(axis, angle);
  // The vector part is not zero, so the angle does come from w. Clamped to -1 it gives 2 *
  // acos(-1) = 2 * PI; without the clamp acos would return NaN.
  EXPECT_NEAR(angle, 2 * Wm4::Math<TypeParam>::PI, kTolerance<TypeParam>);
}

TYPED_TEST(QuaternionTest, SlerpFollowsTheArcAsGiven) {
  using Q = Wm4::Quaternion<TypeParam>;
  const Q p = Q::IDENTITY;
  const Q q(Wm4::Vector3<TypeParam>::UNIT_Z, Wm4::Math<TypeParam>::HALF_PI);
  Q r;
  wm4test::expectNear(r.Slerp(0, p, q), p, 4, kTolerance<TypeParam>);
  wm4test::expectNear(r.Slerp(1, p, q), q, 4, kTolerance<TypeParam>);
  // Half way through a quarter turn is an eighth of a turn about the same axis.
  wm4test::expectNear(r.Slerp(TypeParam(0.5), p, q),
                      Q(Wm4::Vector3<TypeParam>::UNIT_Z, Wm4::Math<TypeParam>::HALF_PI / 2), 4,
                      kTolerance<TypeParam>);
  // -q is the same rotation but the long way round: no sign flip is made.
  const Q half = r.Slerp(TypeParam(0.5), p, -q);
  // The w of -q is -0.707, so the arc spans 135 degrees and its middle has w = cos(67.5 degrees),
  // about 0.38. The short way would give cos(22.5 degrees), about 0.92.
  EXPECT_LT(half.W(), 0.5);
  // Nearly equal inputs give the first one.
  EXPECT_EQ(r.Slerp(TypeParam(0.5), p, p), p);
}

TYPED_TEST(QuaternionTest, InverseOfZeroIsZero) {
  // The inverse divides by the squared length, so zero needs a case of its own and yields ZERO
  // rather than NaN.
  EXPECT_EQ(Wm4::Quaternion<TypeParam>::ZERO.Inverse(), Wm4::Quaternion<TypeParam>::ZERO);
  const Wm4::Quaternion<TypeParam> q(2, 0, 0, 0);
  // Conjugate over squared length: 2 / 4 = 0.5, so the input need not have unit length.
  EXPECT_EQ(q.Inverse(), (Wm4::Quaternion<TypeParam>(TypeParam(0.5), 0, 0, 0)));
}

} // namespace
