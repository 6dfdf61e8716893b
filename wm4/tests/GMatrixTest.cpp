/*
 * Checks GMatrix::Inverse by multiplying back for sizes 1 to 7, and expects a zero matrix of the
 * input's shape when there is no inverse.
 */
#include <Wm4/GMatrix.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(GMatrixTest, InverseTimesMatrixIsTheIdentity) {
  std::mt19937 random(41);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  for (int size = 1; size <= 7; ++size) {
    Wm4::GMatrix<double> m(size, size);
    // Adding 4 to a value from -3 to 3 keeps the diagonal at 1 or more, until the first entry is
    // cleared below.
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) m(r, c) = value(random) + (r == c ? 4.0 : 0.0);
    // A row swap must not disturb the result: zero the first pivot.
    if (size > 1) m(0, 0) = 0.0;
    // The copy is made before Inverse runs, so comparing it with m later shows that the source
    // stays unchanged.
    const Wm4::GMatrix<double> copy(m), inverse = m.Inverse();
    ASSERT_EQ(inverse.GetRows(), size);
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) {
        double product = 0.0;
        for (int k = 0; k < size; ++k) product += inverse(r, k) * m(k, c);
        EXPECT_NEAR(product, r == c ? 1.0 : 0.0, 1e-12) << size << ": " << r << ", " << c;
        EXPECT_EQ(copy(r, c), m(r, c));
      }
  }
}

TEST(GMatrixTest, SingularOrNotSquareGivesZero) {
  Wm4::GMatrix<float> singular(3, 3), wide(2, 3), broken(2, 2);
  for (int c = 0; c < 3; ++c) {
    singular(0, c) = float(c + 1);
    // The second row is twice the first (1 2 3 and 2 4 6), so the determinant is zero.
    singular(1, c) = float(2 * (c + 1));
    singular(2, c) = 1.0f;
  }
  // NaN compares unequal to zero, so a check for a zero pivot alone would miss it.
  broken(0, 0) = std::nanf("");
  broken(1, 1) = 1.0f;
  for (const Wm4::GMatrix<float>* m : {&singular, &wide, &broken}) {
    const Wm4::GMatrix<float> inverse = m->Inverse();
    ASSERT_EQ(inverse.GetRows(), m->GetRows());
    ASSERT_EQ(inverse.GetColumns(), m->GetColumns());
    for (int r = 0; r < m->GetRows(); ++r)
      for (int c = 0; c < m->GetColumns(); ++c) EXPECT_EQ(inverse(r, c), 0.0f);
  }
}

} // namespace
