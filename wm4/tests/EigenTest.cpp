#include "Wm5Reference.h"

#include <Wm4/Eigen.h>

#include <Wm5EigenDecomposition.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

} // namespace
