#pragma once

#include <Wm4/GMatrix.h>
#include <Wm4/Math.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace Wm4 {

/// Eigenvalues and eigenvectors of a symmetric n x n matrix (only the upper
/// triangle is read), by cyclic Jacobi rotations: each sweep zeroes every
/// off-diagonal entry in turn until they are negligible against the
/// diagonal (at most 32 sweeps; a few suffice in practice).
///
/// The matrix comes from a Matrix3, or is written entry by entry into a
/// solver made with its size. After EigenStuff3 or EigenStuffN the
/// eigenvalues are in no particular order; the sort calls reorder values and
/// vectors together. Eigenvector i is column i of GetEigenvectors; every
/// eigenvector is unit length and signed so that its component of largest
/// magnitude is positive, so equal inputs give equal frames on every run.
/// A plain value; matrices up to 5 x 5 are held without allocation.
template <typename Real> class Eigen {
public:
  /// An n x n zero matrix to fill through operator().
  explicit Eigen(int size) : mSize(size > 0 ? size : 0) { allocate(); }
  explicit Eigen(const Matrix3<Real>& matrix) : mSize(3) {
    allocate();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) (*this)(r, c) = matrix(r, c);
  }
  Eigen(const Eigen& other) : mSize(other.mSize) {
    allocate();
    const std::size_t n = storage();
    for (std::size_t i = 0; i < n; ++i) data()[i] = other.data()[i];
  }
  Eigen& operator=(const Eigen& other) {
    if (this != &other) {
      mSize = other.mSize;
      allocate();
      const std::size_t n = storage();
      for (std::size_t i = 0; i < n; ++i) data()[i] = other.data()[i];
    }
    return *this;
  }

  int GetSize() const { return mSize; }
  /// The matrix to decompose; indices are checked by assert only.
  Real& operator()(int row, int column) { return data()[entry(row, column)]; }
  Real operator()(int row, int column) const { return data()[entry(row, column)]; }

  /// The 3 x 3 decomposition (the solver must have size 3).
  void EigenStuff3() {
    assert(mSize == 3);
    jacobi();
  }
  /// The decomposition of any size.
  void EigenStuffN() { jacobi(); }
  /// EigenStuff3 for size 3, EigenStuffN otherwise.
  void EigenStuff() {
    if (mSize == 3)
      EigenStuff3();
    else
      EigenStuffN();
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

  Real GetEigenvalue(int i) const { return values()[index(i)]; }
  /// Component `row` of eigenvector `column`.
  Real GetEigenvector(int row, int column) const { return vectors()[entry(row, column)]; }
  /// Eigenvector i of a 3 x 3 decomposition.
  void GetEigenvector(int i, Vector3<Real>& vector) const { vector = GetEigenvector3(i); }
  Vector3<Real> GetEigenvector3(int i) const {
    assert(mSize == 3);
    return Vector3<Real>(GetEigenvector(0, i), GetEigenvector(1, i), GetEigenvector(2, i));
  }
  /// The eigenvectors as the columns of an n x n matrix.
  GMatrix<Real> GetEigenvectors() const {
    GMatrix<Real> result(mSize, mSize);
    for (int r = 0; r < mSize; ++r)
      for (int c = 0; c < mSize; ++c) result(r, c) = GetEigenvector(r, c);
    return result;
  }

private:
  static constexpr int kInlineSize = 5;

  // Matrix, eigenvectors (columns) and eigenvalues in one block.
  std::size_t storage() const { return 2 * std::size_t(mSize) * std::size_t(mSize) + std::size_t(mSize); }
  void allocate() {
    if (mSize > kInlineSize)
      mHeap.assign(storage(), Real(0));
    else {
      mHeap.clear();
      for (Real& value : mInline) value = Real(0);
    }
  }
  Real* data() { return mSize > kInlineSize ? mHeap.data() : mInline; }
  const Real* data() const { return mSize > kInlineSize ? mHeap.data() : mInline; }
  Real* vectors() { return data() + std::size_t(mSize) * std::size_t(mSize); }
  const Real* vectors() const { return data() + std::size_t(mSize) * std::size_t(mSize); }
  Real* values() { return vectors() + std::size_t(mSize) * std::size_t(mSize); }
  const Real* values() const { return vectors() + std::size_t(mSize) * std::size_t(mSize); }
  std::size_t index(int i) const {
    assert(i >= 0 && i < mSize);
    return std::size_t(i);
  }
  std::size_t entry(int row, int column) const { return index(row) * std::size_t(mSize) + index(column); }

  void jacobi() {
    const int n = mSize;
    std::vector<Real> heapWork;
    Real inlineWork[kInlineSize * kInlineSize];
    Real* a = inlineWork;
    if (n > kInlineSize) {
      heapWork.resize(std::size_t(n) * std::size_t(n));
      a = heapWork.data();
    }
    Real* v = vectors();
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        a[r * n + c] = r <= c ? (*this)(r, c) : (*this)(c, r);
        v[r * n + c] = r == c ? Real(1) : Real(0);
      }
    for (int sweep = 0; sweep < 32; ++sweep) {
      Real off = Real(0), diag = Real(0);
      for (int p = 0; p < n; ++p) {
        diag += Math<Real>::FAbs(a[p * n + p]);
        for (int q = p + 1; q < n; ++q) off += Math<Real>::FAbs(a[p * n + q]);
      }
      if (off == Real(0) || off <= Math<Real>::EPSILON * diag * Real(1e-3)) break;
      for (int p = 0; p + 1 < n; ++p)
        for (int q = p + 1; q < n; ++q) rotate(a, v, n, p, q);
    }
    Real* value = values();
    for (int i = 0; i < n; ++i) {
      value[i] = a[i * n + i];
      int largest = 0;
      for (int k = 1; k < n; ++k)
        if (Math<Real>::FAbs(v[k * n + i]) > Math<Real>::FAbs(v[largest * n + i])) largest = k;
      if (v[largest * n + i] < Real(0))
        for (int k = 0; k < n; ++k) v[k * n + i] = -v[k * n + i];
    }
  }

  // One Jacobi rotation in the (p, q) plane that zeroes a[p][q]
  // (Golub and Van Loan, the symmetric Schur decomposition).
  static void rotate(Real* a, Real* v, int n, int p, int q) {
    if (a[p * n + q] == Real(0)) return;
    const Real theta = (a[q * n + q] - a[p * n + p]) / (Real(2) * a[p * n + q]);
    const Real t = (theta >= Real(0) ? Real(1) : Real(-1)) /
                   (Math<Real>::FAbs(theta) + Math<Real>::Sqrt(theta * theta + Real(1)));
    const Real c = Real(1) / Math<Real>::Sqrt(t * t + Real(1));
    const Real s = t * c;
    for (int k = 0; k < n; ++k) {
      const Real akp = a[k * n + p], akq = a[k * n + q];
      a[k * n + p] = c * akp - s * akq;
      a[k * n + q] = s * akp + c * akq;
    }
    for (int k = 0; k < n; ++k) {
      const Real apk = a[p * n + k], aqk = a[q * n + k];
      a[p * n + k] = c * apk - s * aqk;
      a[q * n + k] = s * apk + c * aqk;
    }
    for (int k = 0; k < n; ++k) {
      const Real vkp = v[k * n + p], vkq = v[k * n + q];
      v[k * n + p] = c * vkp - s * vkq;
      v[k * n + q] = s * vkp + c * vkq;
    }
  }

  void sort(bool increasing) {
    const int n = mSize;
    Real* value = values();
    Real* v = vectors();
    for (int i = 0; i + 1 < n; ++i)
      for (int j = 0; j + 1 < n - i; ++j)
        if (increasing ? value[j] > value[j + 1] : value[j] < value[j + 1]) {
          std::swap(value[j], value[j + 1]);
          for (int k = 0; k < n; ++k) std::swap(v[k * n + j], v[k * n + j + 1]);
        }
  }

  int mSize;
  Real mInline[2 * kInlineSize * kInlineSize + kInlineSize];
  std::vector<Real> mHeap;
};

} // namespace Wm4
