/*
 * Checks the constants of Wm4 against those of Wild Magic 5, and the edge behaviour of the inverse
 * trigonometric functions and Sign, for float and double.
 */
#include <Wm4/Math.h>

#include <Wm5Math.h>

#include <gtest/gtest.h>

namespace {

template <typename Real> class MathTest : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MathTest, RealTypes);

TYPED_TEST(MathTest, ConstantsMatchWildMagic5) {
  using M4 = Wm4::Math<TypeParam>;
  using M5 = Wm5::Math<TypeParam>;
  // Exact comparison: a constant that differs in its last digit would shift results and tolerances
  // away from the reference.
  EXPECT_EQ(M4::EPSILON, M5::EPSILON);
  EXPECT_EQ(M4::ZERO_TOLERANCE, M5::ZERO_TOLERANCE);
  EXPECT_EQ(M4::MAX_REAL, M5::MAX_REAL);
  EXPECT_EQ(M4::PI, M5::PI);
  EXPECT_EQ(M4::WM4_PI, M5::PI);
  EXPECT_EQ(M4::TWO_PI, M5::TWO_PI);
  EXPECT_EQ(M4::HALF_PI, M5::HALF_PI);
  EXPECT_EQ(M4::INV_PI, M5::INV_PI);
  EXPECT_EQ(M4::INV_TWO_PI, M5::INV_TWO_PI);
  EXPECT_EQ(M4::DEG_TO_RAD, M5::DEG_TO_RAD);
  EXPECT_EQ(M4::RAD_TO_DEG, M5::RAD_TO_DEG);
  EXPECT_EQ(M4::LN_2, M5::LN_2);
  EXPECT_EQ(M4::LN_10, M5::LN_10);
  EXPECT_EQ(M4::INV_LN_2, M5::INV_LN_2);
  EXPECT_EQ(M4::INV_LN_10, M5::INV_LN_10);
}

TYPED_TEST(MathTest, InverseTrigonometryIsClampedToItsDomain) {
  using M = Wm4::Math<TypeParam>;
  struct Case {
    TypeParam in, acos, asin;
  };
  // For 1.5 and -7 the standard functions return NaN. Here the input is taken to the nearer end of
  // [-1, 1], so ACos(1.5) is ACos(1) = 0 and ASin(-7) is -HALF_PI.
  const Case cases[] = {
      {TypeParam(1), 0, M::HALF_PI},       {TypeParam(1.5), 0, M::HALF_PI},
      {TypeParam(-1), M::PI, -M::HALF_PI}, {TypeParam(-7), M::PI, -M::HALF_PI},
      {TypeParam(0), M::HALF_PI, 0},
  };
  for (const Case& c : cases) {
    // This macro compares as float, so the double run is checked to float precision too.
    EXPECT_FLOAT_EQ(M::ACos(c.in), c.acos) << c.in;
    EXPECT_FLOAT_EQ(M::ASin(c.in), c.asin) << c.in;
  }
  EXPECT_EQ(M::Sign(TypeParam(-3)), TypeParam(-1));
  // Zero has a sign of its own, 0, rather than being counted as positive.
  EXPECT_EQ(M::Sign(TypeParam(0)), TypeParam(0));
  EXPECT_EQ(M::Sign(TypeParam(2)), TypeParam(1));
}

} // namespace
