#pragma once

#include <Wm4/MatrixBase.h>
#include <Wm4/Vector2.h>

namespace Wm4 {

/// 2 x 2 matrix stored row by row. A plain value; the default matrix is zero.
template <typename Real>
class Matrix2 : public detail::MatrixBase<Matrix2<Real>, Vector2<Real>, 2, Real> {
  using Base = detail::MatrixBase<Matrix2<Real>, Vector2<Real>, 2, Real>;

public:
  /// The zero matrix when zero is true, the identity otherwise.
  constexpr explicit Matrix2(bool zero = true) : Base(zero) {}
  constexpr Matrix2(Real m00, Real m01, Real m10, Real m11) : Base(true) {
    Real* e = this->mEntry;
    e[0] = m00;
    e[1] = m01;
    e[2] = m10;
    e[3] = m11;
  }

  Real Determinant() const {
    const Real* e = this->mEntry;
    return e[0] * e[3] - e[1] * e[2];
  }
  /// The transposed matrix of cofactors: Inverse() times the determinant.
  Matrix2 Adjoint() const {
    const Real* e = this->mEntry;
    return Matrix2(e[3], -e[1], -e[2], e[0]);
  }
  /// The inverse, or the zero matrix when |determinant| <= ZERO_TOLERANCE.
  Matrix2 Inverse() const { return Base::inverseFromAdjoint(Adjoint(), Determinant()); }

  static const Matrix2 ZERO;
  static const Matrix2 IDENTITY;
};

template <typename Real> constinit const Matrix2<Real> Matrix2<Real>::ZERO(true);
template <typename Real> constinit const Matrix2<Real> Matrix2<Real>::IDENTITY(false);

using Matrix2f = Matrix2<float>;
using Matrix2d = Matrix2<double>;

} // namespace Wm4
