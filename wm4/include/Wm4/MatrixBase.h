#pragma once

#include <Wm4/EntrywiseArithmetic.h>

namespace Wm4::detail {

/// What Matrix2, Matrix3 and Matrix4 share: N x N entries of Real stored row
/// by row (entry (r, c) at index N * r + c), access, comparison, arithmetic,
/// products with matrices and with column or row vectors, and transposes.
/// Vector is the N-component vector type. Derived is the concrete type.
template <typename Derived, typename Vector, int N, typename Real>
class MatrixBase : public EntrywiseArithmetic<Derived, Real, N * N> {
public:
  static constexpr int SIZE = N * N;

  // Raw access: the N * N entries row by row; [r] is a pointer to row r.
  operator const Real*() const { return mEntry; }
  operator Real*() { return mEntry; }
  const Real* operator[](int row) const { return &mEntry[N * row]; }
  Real* operator[](int row) { return &mEntry[N * row]; }
  Real operator()(int row, int column) const { return mEntry[N * row + column]; }
  Real& operator()(int row, int column) { return mEntry[N * row + column]; }

  constexpr void MakeZero() {
    WM4_UNROLL
    for (int i = 0; i < SIZE; ++i) mEntry[i] = Real(0);
  }
  constexpr void MakeIdentity() {
    WM4_UNROLL
    for (int r = 0; r < N; ++r) WM4_UNROLL
    for (int c = 0; c < N; ++c) mEntry[N * r + c] = r == c ? Real(1) : Real(0);
  }

  void SetRow(int row, const Vector& vector) {
    WM4_UNROLL
    for (int c = 0; c < N; ++c) mEntry[N * row + c] = vector[c];
  }
  Vector GetRow(int row) const {
    Vector result;
    WM4_UNROLL
    for (int c = 0; c < N; ++c) result[c] = mEntry[N * row + c];
    return result;
  }
  void SetColumn(int column, const Vector& vector) {
    WM4_UNROLL
    for (int r = 0; r < N; ++r) mEntry[N * r + column] = vector[r];
  }
  Vector GetColumn(int column) const {
    Vector result;
    WM4_UNROLL
    for (int r = 0; r < N; ++r) result[r] = mEntry[N * r + column];
    return result;
  }
  /// Writes the N * N entries column by column (the layout OpenGL takes).
  void GetColumnMajor(Real* columnMajor) const {
    WM4_UNROLL
    for (int r = 0; r < N; ++r) WM4_UNROLL
    for (int c = 0; c < N; ++c) columnMajor[N * c + r] = mEntry[N * r + c];
  }

  using EntrywiseArithmetic<Derived, Real, N * N>::operator*;

  /// this * other.
  Derived operator*(const Derived& other) const {
    Derived result(true);
    WM4_UNROLL
    for (int r = 0; r < N; ++r) WM4_UNROLL
    for (int c = 0; c < N; ++c) {
      Real sum = mEntry[N * r] * other.mEntry[c];
      WM4_UNROLL
      for (int k = 1; k < N; ++k) sum += mEntry[N * r + k] * other.mEntry[N * k + c];
      result.mEntry[N * r + c] = sum;
    }
    return result;
  }
  /// this * vector, the vector taken as a column.
  Vector operator*(const Vector& vector) const {
    Vector result;
    WM4_UNROLL
    for (int r = 0; r < N; ++r) {
      Real sum = mEntry[N * r] * vector[0];
      WM4_UNROLL
      for (int k = 1; k < N; ++k) sum += mEntry[N * r + k] * vector[k];
      result[r] = sum;
    }
    return result;
  }
  /// vector * matrix, the vector taken as a row (equals transpose * vector).
  friend Vector operator*(const Vector& vector, const Derived& matrix) {
    Vector result;
    WM4_UNROLL
    for (int c = 0; c < N; ++c) {
      Real sum = vector[0] * matrix.mEntry[c];
      WM4_UNROLL
      for (int k = 1; k < N; ++k) sum += vector[k] * matrix.mEntry[N * k + c];
      result[c] = sum;
    }
    return result;
  }

  Derived Transpose() const {
    Derived result(true);
    WM4_UNROLL
    for (int r = 0; r < N; ++r) WM4_UNROLL
    for (int c = 0; c < N; ++c) result.mEntry[N * c + r] = mEntry[N * r + c];
    return result;
  }
  /// transpose(this) * other, without forming the transpose.
  Derived TransposeTimes(const Derived& other) const {
    Derived result(true);
    WM4_UNROLL
    for (int r = 0; r < N; ++r) WM4_UNROLL
    for (int c = 0; c < N; ++c) {
      Real sum = mEntry[r] * other.mEntry[c];
      WM4_UNROLL
      for (int k = 1; k < N; ++k) sum += mEntry[N * k + r] * other.mEntry[N * k + c];
      result.mEntry[N * r + c] = sum;
    }
    return result;
  }
  /// this * transpose(other), without forming the transpose.
  Derived TimesTranspose(const Derived& other) const {
    Derived result(true);
    WM4_UNROLL
    for (int r = 0; r < N; ++r) WM4_UNROLL
    for (int c = 0; c < N; ++c) {
      Real sum = mEntry[N * r] * other.mEntry[N * c];
      WM4_UNROLL
      for (int k = 1; k < N; ++k) sum += mEntry[N * r + k] * other.mEntry[N * c + k];
      result.mEntry[N * r + c] = sum;
    }
    return result;
  }

  /// u^T * this * v.
  Real QForm(const Vector& u, const Vector& v) const { return u.Dot(self() * v); }

protected:
  // Constructors are constexpr so that the constants (ZERO, IDENTITY, ...) are
  // constant-initialised: objects built while the program loads copy them, in
  // an order between files that nobody controls.
  /// Zero matrix when zero is true, identity otherwise.
  constexpr explicit MatrixBase(bool zero) {
    if (zero)
      MakeZero();
    else
      MakeIdentity();
  }

  using EntrywiseArithmetic<Derived, Real, N * N>::self;

  /// adjoint / determinant, or the zero matrix when |determinant| <=
  /// ZERO_TOLERANCE: callers of Inverse test for the zero matrix, not a flag.
  static Derived inverseFromAdjoint(Derived adjoint, Real determinant) {
    if (Math<Real>::FAbs(determinant) <= Math<Real>::ZERO_TOLERANCE) return Derived(true);
    const Real inverse = Real(1) / determinant;
    for (Real& entry : adjoint.mEntry) entry *= inverse;
    return adjoint;
  }

  Real mEntry[N * N];
};

} // namespace Wm4::detail
