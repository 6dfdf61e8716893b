#pragma once

#include <Wm4/MatrixBase.h>
#include <Wm4/Vector4.h>

namespace Wm4 {

/// 4 x 4 matrix stored row by row (entry (r, c) at index 4r + c). A plain
/// value; the default matrix is zero.
template <typename Real>
class Matrix4 : public detail::MatrixBase<Matrix4<Real>, Vector4<Real>, 4, Real> {
  using Base = detail::MatrixBase<Matrix4<Real>, Vector4<Real>, 4, Real>;

public:
  /// The zero matrix when zero is true, the identity otherwise.
  constexpr explicit Matrix4(bool zero = true) : Base(zero) {}
  Matrix4(Real m00, Real m01, Real m02, Real m03, Real m10, Real m11, Real m12, Real m13, Real m20,
          Real m21, Real m22, Real m23, Real m30, Real m31, Real m32, Real m33)
      : Base(true) {
    const Real entries[16] = {m00, m01, m02, m03, m10, m11, m12, m13,
                              m20, m21, m22, m23, m30, m31, m32, m33};
    for (int i = 0; i < 16; ++i) this->mEntry[i] = entries[i];
  }
  /// Sixteen entries row by row when rowMajor is true, column by column otherwise.
  Matrix4(const Real* entries, bool rowMajor) : Base(true) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        this->mEntry[4 * r + c] = entries[rowMajor ? 4 * r + c : 4 * c + r];
  }

  Real Determinant() const { return Minors(this->mEntry).determinant(); }
  /// The transposed matrix of cofactors: Inverse() times the determinant.
  Matrix4 Adjoint() const { return Minors(this->mEntry).adjoint(this->mEntry); }
  /// The inverse, or the zero matrix when |determinant| <= ZERO_TOLERANCE.
  Matrix4 Inverse() const {
    const Minors m(this->mEntry);
    return Base::inverseFromAdjoint(m.adjoint(this->mEntry), m.determinant());
  }

  static const Matrix4 ZERO;
  static const Matrix4 IDENTITY;

private:
  // Laplace expansion by complementary minors: the 2 x 2 minors of rows 0-1
  // (a) and of rows 2-3 (b) give the determinant and every cofactor.
  struct Minors {
    Real a[6], b[6];
    explicit Minors(const Real* e) {
      a[0] = e[0] * e[5] - e[1] * e[4];
      a[1] = e[0] * e[6] - e[2] * e[4];
      a[2] = e[0] * e[7] - e[3] * e[4];
      a[3] = e[1] * e[6] - e[2] * e[5];
      a[4] = e[1] * e[7] - e[3] * e[5];
      a[5] = e[2] * e[7] - e[3] * e[6];
      b[0] = e[8] * e[13] - e[9] * e[12];
      b[1] = e[8] * e[14] - e[10] * e[12];
      b[2] = e[8] * e[15] - e[11] * e[12];
      b[3] = e[9] * e[14] - e[10] * e[13];
      b[4] = e[9] * e[15] - e[11] * e[13];
      b[5] = e[10] * e[15] - e[11] * e[14];
    }
    Real determinant() const {
      return a[0] * b[5] - a[1] * b[4] + a[2] * b[3] + a[3] * b[2] - a[4] * b[1] + a[5] * b[0];
    }
    Matrix4 adjoint(const Real* e) const {
      return Matrix4(
          +e[5] * b[5] - e[6] * b[4] + e[7] * b[3], -e[1] * b[5] + e[2] * b[4] - e[3] * b[3],
          +e[13] * a[5] - e[14] * a[4] + e[15] * a[3], -e[9] * a[5] + e[10] * a[4] - e[11] * a[3],
          -e[4] * b[5] + e[6] * b[2] - e[7] * b[1], +e[0] * b[5] - e[2] * b[2] + e[3] * b[1],
          -e[12] * a[5] + e[14] * a[2] - e[15] * a[1], +e[8] * a[5] - e[10] * a[2] + e[11] * a[1],
          +e[4] * b[4] - e[5] * b[2] + e[7] * b[0], -e[0] * b[4] + e[1] * b[2] - e[3] * b[0],
          +e[12] * a[4] - e[13] * a[2] + e[15] * a[0], -e[8] * a[4] + e[9] * a[2] - e[11] * a[0],
          -e[4] * b[3] + e[5] * b[1] - e[6] * b[0], +e[0] * b[3] - e[1] * b[1] + e[2] * b[0],
          -e[12] * a[3] + e[13] * a[1] - e[14] * a[0], +e[8] * a[3] - e[9] * a[1] + e[10] * a[0]);
    }
  };
};

template <typename Real> constinit const Matrix4<Real> Matrix4<Real>::ZERO(true);
template <typename Real> constinit const Matrix4<Real> Matrix4<Real>::IDENTITY(false);

using Matrix4f = Matrix4<float>;
using Matrix4d = Matrix4<double>;

} // namespace Wm4
