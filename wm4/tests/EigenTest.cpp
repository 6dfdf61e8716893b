#include "Wm5Reference.h"

#include <Wm4/Eigen.h>

#include <Wm5EigenDecomposition.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Random symmetric matrices, including repeated and zero eigenvalues: the
// values agree with Wild Magic 5's solver, and each vector is a unit
// eigenvector with its largest component positive.
TEST(EigenTest, SymmetricMatricesAgreeWithTheReferenceSolver) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  std::vector<Wm4::Matrix3<double>> matrices{Wm4::Matrix3<double>(2.0, 2.0, 2.0),
                                             Wm4::Matrix3<double>(0, 0, 0, 0, 1, 0, 0, 0, 0),
                                             Wm4::Matrix3<double>(1, 1, 0, 1, 1, 0, 0, 0, 3)};
  for (int n = 0; n < 50; ++n) {
    Wm4::Matrix3<double> m;
    for (int r = 0; r < 3; ++r)
      for (int c = r; c < 3; ++c) m(r, c) = m(c, r) = value(random);
    matrices.push_back(m);
  }
  for (const Wm4::Matrix3<double>& m : matrices) {
    Wm4::Eigen<double> ours(m);
    ours.IncrSortEigenStuff3();
    Wm5::EigenDecomposition<double> theirs(wm4test::toWm5(m));
    theirs.Solve(true);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(ours.GetEigenvalue(i), theirs.GetEigenvalue(i), 1e-9);
      const Wm4::Vector3<double>& v = ours.GetEigenvector3(i);
      EXPECT_NEAR(v.Length(), 1.0, 1e-12);
      const Wm4::Vector3<double> residual = m * v - ours.GetEigenvalue(i) * v;
      EXPECT_LT(residual.Length(), 1e-9);
      double largest = 0;
      for (int k = 0; k < 3; ++k)
        if (std::fabs(v[k]) > std::fabs(largest)) largest = v[k];
      EXPECT_GT(largest, 0.0);
    }
    EXPECT_LE(ours.GetEigenvalue(0), ours.GetEigenvalue(1));
    EXPECT_LE(ours.GetEigenvalue(1), ours.GetEigenvalue(2));
    ours.DecrSortEigenStuff3();
    EXPECT_GE(ours.GetEigenvalue(0), ours.GetEigenvalue(2));
  }
}

// Symmetric matrices of 2 to 8 rows written entry by entry: the unsorted
// eigenvalues, sorted, agree with Wild Magic 5's; every column is a unit
// eigenvector with its largest component positive. EigenStuff on a size-3
// solver gives what EigenStuff3 gives from a Matrix3.
TEST(EigenTest, AnySizeAgreesWithTheReferenceSolver) {
  std::mt19937 random(29);
  std::uniform_real_distribution<double> value(-5.0, 5.0);
  for (int size = 2; size <= 8; ++size)
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE(testing::Message() << size << " x " << size << ", run " << run);
      Wm4::Eigen<double> ours(size);
      Wm5::EigenDecomposition<double> theirs(size);
      for (int r = 0; r < size; ++r)
        for (int c = r; c < size; ++c) {
          // Every fifth matrix has a repeated eigenvalue (a scaled identity block).
          const double v = run % 5 == 0 ? (r == c ? 2.0 : 0.0) : value(random);
          ours(r, c) = v;
          theirs(r, c) = theirs(c, r) = v;
        }
      ours.EigenStuff();
      theirs.Solve(true);
      std::vector<double> values;
      for (int i = 0; i < size; ++i) values.push_back(ours.GetEigenvalue(i));
      std::sort(values.begin(), values.end());
      const Wm4::GMatrix<double> vectors = ours.GetEigenvectors();
      for (int i = 0; i < size; ++i) {
        EXPECT_NEAR(values[i], theirs.GetEigenvalue(i), 1e-9);
        double length = 0.0, largest = 0.0;
        for (int r = 0; r < size; ++r) {
          EXPECT_EQ(vectors(r, i), ours.GetEigenvector(r, i));
          double row = 0.0;
          for (int k = 0; k < size; ++k) row += (r <= k ? ours(r, k) : ours(k, r)) * vectors(k, i);
          EXPECT_NEAR(row, ours.GetEigenvalue(i) * vectors(r, i), 1e-9);
          length += vectors(r, i) * vectors(r, i);
          if (std::fabs(vectors(r, i)) > std::fabs(largest)) largest = vectors(r, i);
        }
        EXPECT_NEAR(length, 1.0, 1e-12);
        EXPECT_GT(largest, 0.0);
      }
      if (size == 3) {
        Wm4::Matrix3<double> m;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) m(r, c) = r <= c ? ours(r, c) : ours(c, r);
        Wm4::Eigen<double> fixed(m);
        fixed.EigenStuff3();
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(fixed.GetEigenvalue(i), ours.GetEigenvalue(i));
          EXPECT_EQ(fixed.GetEigenvector3(i), Wm4::Vector3<double>(vectors(0, i), vectors(1, i), vectors(2, i)));
        }
      }
    }
}

} // namespace
