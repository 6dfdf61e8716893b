#pragma once

#include <Wm4/Math.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>

#include <utility>

namespace Wm4 {

/// Eigenvalues and eigenvectors of a symmetric 3 x 3 matrix (only the upper
/// triangle is read), by cyclic Jacobi rotations: each sweep zeroes the three
/// off-diagonal entries in turn until they are negligible against the
/// diagonal (at most 32 sweeps; a few suffice in practice).
///
/// After EigenStuff3 the eigenvalues are in no particular order; the sort
/// calls reorder values and vectors together. Every eigenvector is unit
/// length and signed so that its component of largest magnitude is
/// positive, so equal inputs give equal frames on every run. A plain value.
template <typename Real> class Eigen {
public:
  explicit Eigen(const Matrix3<Real>& matrix) : mMatrix(matrix) {}

  void EigenStuff3() {
    Real a[3][3];
    Real v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] = r <= c ? mMatrix(r, c) : mMatrix(c, r);
    for (int sweep = 0; sweep < 32; ++sweep) {
      const Real off = Math<Real>::FAbs(a[0][1]) + Math<Real>::FAbs(a[0][2]) + Math<Real>::FAbs(a[1][2]);
      const Real diag = Math<Real>::FAbs(a[0][0]) + Math<Real>::FAbs(a[1][1]) + Math<Real>::FAbs(a[2][2]);
      if (off == Real(0) || off <= Math<Real>::EPSILON * diag * Real(1e-3)) break;
      for (int p = 0; p < 2; ++p)
        for (int q = p + 1; q < 3; ++q) rotate(a, v, p, q);
    }
    for (int i = 0; i < 3; ++i) {
      mValue[i] = a[i][i];
      Vector3<Real> vector(v[0][i], v[1][i], v[2][i]);
      int largest = 0;
      for (int k = 1; k < 3; ++k)
        if (Math<Real>::FAbs(vector[k]) > Math<Real>::FAbs(vector[largest])) largest = k;
      if (vector[largest] < Real(0)) vector = -vector;
      mVector[i] = vector;
    }
  }
  /// EigenStuff3, then eigenvalues in increasing order.
  void IncrSortEigenStuff3() {
    EigenStuff3();
    sort(true);
  }
  /// EigenStuff3, then eigenvalues in decreasing order.
  void DecrSortEigenStuff3() {
    EigenStuff3();
    sort(false);
  }

  Real GetEigenvalue(int i) const { return mValue[i]; }
  const Vector3<Real>& GetEigenvector3(int i) const { return mVector[i]; }

private:
  // One Jacobi rotation in the (p, q) plane that zeroes a[p][q]
  // (Golub and Van Loan, the symmetric Schur decomposition).
  static void rotate(Real (&a)[3][3], Real (&v)[3][3], int p, int q) {
    if (a[p][q] == Real(0)) return;
    const Real theta = (a[q][q] - a[p][p]) / (Real(2) * a[p][q]);
    const Real t = (theta >= Real(0) ? Real(1) : Real(-1)) /
                   (Math<Real>::FAbs(theta) + Math<Real>::Sqrt(theta * theta + Real(1)));
    const Real c = Real(1) / Math<Real>::Sqrt(t * t + Real(1));
    const Real s = t * c;
    for (int k = 0; k < 3; ++k) {
      const Real akp = a[k][p], akq = a[k][q];
      a[k][p] = c * akp - s * akq;
      a[k][q] = s * akp + c * akq;
    }
    for (int k = 0; k < 3; ++k) {
      const Real apk = a[p][k], aqk = a[q][k];
      a[p][k] = c * apk - s * aqk;
      a[q][k] = s * apk + c * aqk;
    }
    for (int k = 0; k < 3; ++k) {
      const Real vkp = v[k][p], vkq = v[k][q];
      v[k][p] = c * vkp - s * vkq;
      v[k][q] = s * vkp + c * vkq;
    }
  }

  void sort(bool increasing) {
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2 - i; ++j)
        if (increasing ? mValue[j] > mValue[j + 1] : mValue[j] < mValue[j + 1]) {
          std::swap(mValue[j], mValue[j + 1]);
          std::swap(mVector[j], mVector[j + 1]);
        }
  }

  Matrix3<Real> mMatrix;
  Real mValue[3] = {Real(0), Real(0), Real(0)};
  Vector3<Real> mVector[3];
};

} // namespace Wm4
