/*
 * Tests the 2x2, 3x3 and 4x4 matrices: their memory layout, products, inverses, adjoints and
 * rotations. Random matrices from the fixture are converted to Wild Magic 5, the same operation is
 * run in both libraries, and the entries are compared through plain pointers. Identities such as a
 * matrix times its inverse give a second check that does not depend on the reference. Singular
 * input and division by zero are tested with fixed values.
 */
#include "Wm5Reference.h"

#include <Wm4/Matrix2.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>

#include <cstring>

namespace {

using wm4test::kTolerance;

// GoogleTest builds a new fixture for each test, so the random generator starts afresh and the
// tests do not depend on the order they run in.
template <typename Real> class MatrixTest : public ::testing::Test {
protected:
  Wm4::Matrix3<Real> randomMatrix3() {
    Wm4::Matrix3<Real> m;
    // Splits the running index into row and column: i = 5 gives row 1, column 2.
    for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = Real(mRandom.uniform(-5, 5));
    return m;
  }
  Wm4::Matrix4<Real> randomMatrix4() {
    Wm4::Matrix4<Real> m;
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = Real(mRandom.uniform(-5, 5));
    return m;
  }
  wm4test::Random mRandom;
};
TYPED_TEST_SUITE(MatrixTest, wm4test::RealTypes);

TYPED_TEST(MatrixTest, EntriesAreStoredRowByRow) {
  using M3 = Wm4::Matrix3<TypeParam>;
  const M3 m(0, 1, 2, 3, 4, 5, 6, 7, 8);
  TypeParam raw[9];
  // Reads the object as raw memory, which works only while the entries lie side by side, row by
  // row, with nothing in front of them.
  std::memcpy(raw, &m, sizeof raw);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(raw[i], i);
  EXPECT_EQ(m(1, 2), 5);
  EXPECT_EQ(m[2][0], 6);
  EXPECT_EQ(m.GetRow(1), Wm4::Vector3<TypeParam>(3, 4, 5));
  EXPECT_EQ(m.GetColumn(1), Wm4::Vector3<TypeParam>(1, 4, 7));
  TypeParam columnMajor[9];
  m.GetColumnMajor(columnMajor);
  // Column order walks down the first column, so entry 1 is row 1, column 0, which holds 3.
  EXPECT_EQ(columnMajor[1], 3);
  // With an array, false means that the entries are given column by column. Row-ordered input read
  // that way comes out transposed.
  EXPECT_EQ(M3(raw, false), m.Transpose());
  static_assert(sizeof(Wm4::Matrix2<TypeParam>) == 4 * sizeof(TypeParam));
  static_assert(sizeof(M3) == 9 * sizeof(TypeParam));
  static_assert(sizeof(Wm4::Matrix4<TypeParam>) == 16 * sizeof(TypeParam));
  EXPECT_EQ(M3(), M3::ZERO);
  // A lone false has another meaning than after an array: it asks for the identity instead of the
  // zero matrix.
  EXPECT_EQ(M3(false), M3::IDENTITY);
}

TYPED_TEST(MatrixTest, ProductsAgreeWithWildMagic5) {
  for (int i = 0; i < 50; ++i) {
    const auto a = this->randomMatrix3();
    const auto b = this->randomMatrix3();
    const auto v = this->mRandom.template vector<TypeParam>();
    const auto a5 = wm4test::toWm5(a);
    const auto b5 = wm4test::toWm5(b);
    const auto v5 = wm4test::toWm5(v);
    // A tolerance of 0 demands the same rounding as the reference. The pointers lead into
    // temporaries that last until the end of this statement, so they must not be stored and
    // compared later.
    wm4test::expectNear(static_cast<const TypeParam*>(a * b), (a5 * b5).operator const TypeParam*(),
                        9, 0);
    wm4test::expectNear(static_cast<const TypeParam*>(a.TransposeTimes(b)),
                        a5.TransposeTimes(b5).operator const TypeParam*(), 9, 0);
    wm4test::expectNear(static_cast<const TypeParam*>(a.TimesTranspose(b)),
                        a5.TimesTranspose(b5).operator const TypeParam*(), 9, 0);
    // A vector on the right is a column and one on the left is a row, so the two products differ
    // unless the matrix is symmetric.
    wm4test::expectNear(a * v, a5 * v5, 3, 0);
    wm4test::expectNear(v * a, v5 * a5, 3, 0);
    // Entries up to 5 make products up to 125, so the absolute tolerance has to be wider than for
    // single entries.
    EXPECT_NEAR(a.Determinant(), a5.Determinant(), kTolerance<TypeParam> * 100);
    const auto d = Wm4::Vector3<TypeParam>(2, 3, 4);
    // The three-value constructor fills the diagonal. From the right it scales the columns by 2, 3
    // and 4, from the left the rows. The extra terms of the full product are zeros, so the results
    // match exactly.
    EXPECT_EQ(a.TimesDiagonal(d), a * Wm4::Matrix3<TypeParam>(2, 3, 4));
    EXPECT_EQ(a.DiagonalTimes(d), Wm4::Matrix3<TypeParam>(2, 3, 4) * a);
  }
}

TYPED_TEST(MatrixTest, InverseAgreesWithWildMagic5) {
  // The reference takes its cut-off for singular matrices as an argument. Passing this one makes
  // both libraries judge a small determinant by the same measure.
  const TypeParam tolerance = Wm4::Math<TypeParam>::ZERO_TOLERANCE;
  for (int i = 0; i < 50; ++i) {
    const auto m3 = this->randomMatrix3();
    wm4test::expectNear(static_cast<const TypeParam*>(m3.Inverse()),
                        wm4test::toWm5(m3).Inverse(tolerance).operator const TypeParam*(), 9,
                        kTolerance<TypeParam>);
    wm4test::expectNear(static_cast<const TypeParam*>(m3 * m3.Inverse()),
                        static_cast<const TypeParam*>(Wm4::Matrix3<TypeParam>::IDENTITY), 9,
                        kTolerance<TypeParam> * 10);
    const auto m4 = this->randomMatrix4();
    wm4test::expectNear(static_cast<const TypeParam*>(m4.Inverse()),
                        wm4test::toWm5(m4).Inverse(tolerance).operator const TypeParam*(), 16,
                        kTolerance<TypeParam>);
    // Products of four entries go up to 625, hence the factor of 1e3.
    EXPECT_NEAR(m4.Determinant(), wm4test::toWm5(m4).Determinant(), kTolerance<TypeParam> * 1e3);
    wm4test::expectNear(static_cast<const TypeParam*>(m4 * m4.Inverse()),
                        static_cast<const TypeParam*>(Wm4::Matrix4<TypeParam>::IDENTITY), 16,
                        kTolerance<TypeParam> * 10);
  }
}

TYPED_TEST(MatrixTest, SingularOrNearlySingularInverseIsZero) {
  using M2 = Wm4::Matrix2<TypeParam>;
  using M3 = Wm4::Matrix3<TypeParam>;
  using M4 = Wm4::Matrix4<TypeParam>;
  const TypeParam tiny = Wm4::Math<TypeParam>::ZERO_TOLERANCE / 2;
  // Rank 2, a determinant at half the tolerance, and the zero matrix.
  EXPECT_EQ(M3(1, 2, 3, 2, 4, 6, 0, 1, 1).Inverse(), M3::ZERO);
  // Failure shows in the value alone: no invertible matrix has ZERO as its inverse, so a caller
  // can compare with it.
  EXPECT_EQ(M3(tiny, 1, 1).Inverse(), M3::ZERO);
  EXPECT_EQ(M3::ZERO.Inverse(), M3::ZERO);
  // The determinant is 1 * 4 - 2 * 2 = 0.
  EXPECT_EQ(M2(1, 2, 2, 4).Inverse(), M2::ZERO);
  M4 diagonal(false);
  // The rest of the diagonal is 1, so this entry is the determinant: half the tolerance here, and
  // 2 further down, where the inverse exists and holds 0.5.
  diagonal(3, 3) = tiny;
  EXPECT_EQ(diagonal.Inverse(), M4::ZERO);
  EXPECT_EQ(M2(2, 0, 0, 4).Inverse(), M2(TypeParam(0.5), 0, 0, TypeParam(0.25)));
  diagonal(3, 3) = 2;
  EXPECT_EQ(diagonal.Inverse()(3, 3), TypeParam(0.5));
}

TYPED_TEST(MatrixTest, AdjointIsInverseTimesDeterminant) {
  for (int i = 0; i < 20; ++i) {
    const auto m3 = this->randomMatrix3();
    wm4test::expectNear(
        static_cast<const TypeParam*>(m3 * m3.Adjoint()),
        static_cast<const TypeParam*>(Wm4::Matrix3<TypeParam>::IDENTITY * m3.Determinant()), 9,
        kTolerance<TypeParam> * 100);
    const auto m4 = this->randomMatrix4();
    wm4test::expectNear(
        static_cast<const TypeParam*>(m4 * m4.Adjoint()),
        static_cast<const TypeParam*>(Wm4::Matrix4<TypeParam>::IDENTITY * m4.Determinant()), 16,
        kTolerance<TypeParam> * 1e3);
  }
}

TYPED_TEST(MatrixTest, AxisAngleRotationAgreesWithWildMagic5) {
  for (int i = 0; i < 50; ++i) {
    const auto axis = this->mRandom.template unitVector<TypeParam>();
    // The range goes beyond PI on both sides, so turns of more than half a circle are covered too.
    const TypeParam angle = TypeParam(this->mRandom.uniform(-4, 4));
    const Wm4::Matrix3<TypeParam> rotation(axis, angle);
    Wm5::Matrix3<TypeParam> theirs;
    theirs.MakeRotation(wm4test::toWm5(axis), angle);
    wm4test::expectNear(static_cast<const TypeParam*>(rotation), theirs.operator const TypeParam*(),
                        9, kTolerance<TypeParam>);
    // A determinant of 1 rules out mirroring and scaling, and a rotation leaves its own axis in
    // place.
    EXPECT_NEAR(rotation.Determinant(), 1, kTolerance<TypeParam>);
    wm4test::expectNear(rotation * axis, axis, 3, kTolerance<TypeParam>);
  }
  // Counter-clockwise: a quarter turn about z takes x to y.
  const Wm4::Matrix3<TypeParam> quarter(Wm4::Vector3<TypeParam>::UNIT_Z,
                                        Wm4::Math<TypeParam>::HALF_PI);
  wm4test::expectNear(quarter * Wm4::Vector3<TypeParam>::UNIT_X, Wm4::Vector3<TypeParam>::UNIT_Y, 3,
                      kTolerance<TypeParam>);
}

TYPED_TEST(MatrixTest, DivisionByZeroGivesLargestFiniteValue) {
  // Plain division would give infinity for the ones and NaN for the zeros. Every entry becomes
  // MAX_REAL instead, the off-diagonal zeros included.
  const auto m = Wm4::Matrix3<TypeParam>::IDENTITY / TypeParam(0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i / 3][i % 3], Wm4::Math<TypeParam>::MAX_REAL);
}

} // namespace
