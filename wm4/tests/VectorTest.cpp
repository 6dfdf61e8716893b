/*
 * Checks the Wm4 vector types for memory layout, normalisation, division by zero, equality and
 * arithmetic. The typed tests run once for each type in RealTypes, while the last two use fixed
 * component types. Where Wild Magic 5 is the reference, random inputs are converted with toWm5 and
 * both libraries do the same operation on the same numbers.
 */
#include "Wm5Reference.h"

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <Wm5Vector3.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

using wm4test::kTolerance;

template <typename Real> class VectorTest : public ::testing::Test {};
TYPED_TEST_SUITE(VectorTest, wm4test::RealTypes);

TYPED_TEST(VectorTest, ComponentsAreContiguousInIndexOrder) {
  using V3 = Wm4::Vector3<TypeParam>;
  static_assert(sizeof(Wm4::Vector2<TypeParam>) == 2 * sizeof(TypeParam));
  static_assert(sizeof(V3) == 3 * sizeof(TypeParam));
  static_assert(sizeof(Wm4::Vector4<TypeParam>) == 4 * sizeof(TypeParam));
  // These two traits are what make the memcpy below well defined; a virtual function or a
  // user-written copy constructor would break them.
  static_assert(std::is_standard_layout_v<V3> && std::is_trivially_copyable_v<V3>);

  const V3 v(1, 2, 3);
  TypeParam raw[3];
  std::memcpy(raw, &v, sizeof raw);
  EXPECT_EQ(raw[0], 1);
  EXPECT_EQ(raw[1], 2);
  EXPECT_EQ(raw[2], 3);
  EXPECT_EQ(v.X(), 1);
  EXPECT_EQ(v.Y(), 2);
  EXPECT_EQ(v.Z(), 3);
  EXPECT_EQ(V3(), V3::ZERO);
  EXPECT_EQ(Wm4::Vector4<TypeParam>(1, 2, 3, 4).W(), 4);
}

TYPED_TEST(VectorTest, NormalizeZeroesVectorsWithoutUsableLength) {
  using V3 = Wm4::Vector3<TypeParam>;
  // Squaring this value underflows to 0, so the vector counts as having no length although its X
  // is not zero.
  const TypeParam denormal = std::numeric_limits<TypeParam>::denorm_min();
  const TypeParam nan = std::numeric_limits<TypeParam>::quiet_NaN();
  struct Case {
    V3 in;
    V3 out;
    TypeParam length;
  };
  const Case cases[] = {
      {V3(3, 0, 4), V3(TypeParam(0.6), 0, TypeParam(0.8)), 5},
      {V3(0, -2, 0), V3(0, -1, 0), 2},
      {V3(0, 0, 0), V3::ZERO, 0},
      // Tiny but not zero: still normalised, as long as 1/length is finite.
      {V3(0, 0, TypeParam(1e-15)), V3::UNIT_Z, TypeParam(1e-15)},
      // The smallest subnormal squares to 0.
      {V3(denormal, 0, 0), V3::ZERO, 0},
      {V3(nan, 1, 1), V3::ZERO, 0},
  };
  for (const Case& c : cases) {
    // Normalize works in place and returns the former length, so it needs a copy of the const
    // case. For (3, 0, 4) it returns sqrt(9 + 16) = 5 and leaves (0.6, 0, 0.8).
    V3 v = c.in;
    const TypeParam length = v.Normalize();
    // A NaN never compares equal, so the NaN row passes only if Normalize returns a real 0 and
    // clears every component.
    EXPECT_FLOAT_EQ(length, c.length);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v[i], c.out[i]) << i;
  }
}

TYPED_TEST(VectorTest, DivisionByZeroGivesLargestFiniteValue) {
  using V3 = Wm4::Vector3<TypeParam>;
  // The sign and size of the numerator don't matter: 1, -2 and 0 all become positive MAX_REAL,
  // where plain IEEE division would give inf, -inf and NaN.
  const V3 v = V3(1, -2, 0) / TypeParam(0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], Wm4::Math<TypeParam>::MAX_REAL);
  EXPECT_EQ(V3(2, 4, 6) / TypeParam(2), V3(1, 2, 3));
  V3 w(2, 4, 8);
  w /= TypeParam(0);
  EXPECT_EQ(w[2], Wm4::Math<TypeParam>::MAX_REAL);
}

TYPED_TEST(VectorTest, EqualityIsPerComponentFloatingPoint) {
  using V3 = Wm4::Vector3<TypeParam>;
  const TypeParam nan = std::numeric_limits<TypeParam>::quiet_NaN();
  // Zero and negative zero differ in their bits and NaN differs from itself, so a bytewise
  // comparison would fail both this check and the next.
  EXPECT_EQ(V3(0, 1, 2), V3(-TypeParam(0), 1, 2));
  EXPECT_NE(V3(nan, 1, 2), V3(nan, 1, 2));
  EXPECT_NE(V3(0, 1, 2), V3(0, 1, 3));
}

TYPED_TEST(VectorTest, ArithmeticAgreesWithWildMagic5) {
  // The default seed is fixed, so every run sees the same inputs.
  wm4test::Random random;
  for (int i = 0; i < 100; ++i) {
    const auto a = random.vector<TypeParam>();
    const auto b = random.vector<TypeParam>();
    const auto a5 = wm4test::toWm5(a);
    const auto b5 = wm4test::toWm5(b);
    const TypeParam s = TypeParam(random.uniform(-3, 3));
    // A tolerance of 0 demands identical results, so even reordering the operations in Wm4 can
    // break this through rounding. Only UnitCross is given slack.
    wm4test::expectNear(a.Cross(b), a5.Cross(b5), 3, 0);
    wm4test::expectNear(a.UnitCross(b), a5.UnitCross(b5), 3, kTolerance<TypeParam>);
    wm4test::expectNear(a + b * s, a5 + b5 * s, 3, 0);
    wm4test::expectNear(s * (a - b), s * (a5 - b5), 3, 0);
    wm4test::expectNear(-a, -a5, 3, 0);
    EXPECT_EQ(a.Dot(b), a5.Dot(b5));
    EXPECT_EQ(a.SquaredLength(), a5.SquaredLength());
    EXPECT_EQ(a.Length(), a5.Length());
  }
}

TEST(Vector2Test, PerpIsAQuarterTurnClockwise) {
  const Wm4::Vector2<double> v(3, 4);
  EXPECT_EQ(v.Perp(), Wm4::Vector2<double>(4, -3));
  // Perp maps (x, y) to (y, -x), so DotPerp is 3 * 0 - 4 * 1 = -4.
  EXPECT_EQ(v.DotPerp(Wm4::Vector2<double>(1, 0)), -4);
  EXPECT_EQ(v.Dot(v.Perp()), 0);
}

TEST(VectorStorageTest, IntegerComponentsServeAsStorage) {
  // 8-bit colours and viewport sizes are kept in vectors of integers.
  const Wm4::Vector3<std::uint8_t> colour(255, 128, 0);
  EXPECT_EQ(sizeof colour, 3u);
  EXPECT_EQ(colour.X(), 255);
  const Wm4::Vector2<std::uint32_t> viewport(1920, 1080);
  EXPECT_EQ(viewport[1], 1080u);
  EXPECT_EQ(viewport, (Wm4::Vector2<std::uint32_t>(1920, 1080)));
}

} // namespace
