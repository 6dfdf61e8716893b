#pragma once

#include <Wm4/MatrixBase.h>
#include <Wm4/Vector3.h>

namespace Wm4 {

/// 3 x 3 matrix stored row by row (entry (r, c) at index 3r + c); it acts on
/// column vectors (M * v). A plain value; the default matrix is zero.
template <typename Real>
class Matrix3 : public detail::MatrixBase<Matrix3<Real>, Vector3<Real>, 3, Real> {
  using Base = detail::MatrixBase<Matrix3<Real>, Vector3<Real>, 3, Real>;

public:
  /// The zero matrix when zero is true, the identity otherwise.
  constexpr explicit Matrix3(bool zero = true) : Base(zero) {}
  constexpr Matrix3(Real m00, Real m01, Real m02, Real m10, Real m11, Real m12, Real m20, Real m21,
                    Real m22)
      : Base(true) {
    Real* e = this->mEntry;
    e[0] = m00;
    e[1] = m01;
    e[2] = m02;
    e[3] = m10;
    e[4] = m11;
    e[5] = m12;
    e[6] = m20;
    e[7] = m21;
    e[8] = m22;
  }
  /// Nine entries row by row when rowMajor is true, column by column otherwise.
  Matrix3(const Real* entries, bool rowMajor) : Base(true) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        this->mEntry[3 * r + c] = entries[rowMajor ? 3 * r + c : 3 * c + r];
  }
  /// The three vectors as columns when columns is true, as rows otherwise.
  Matrix3(const Vector3<Real>& u, const Vector3<Real>& v, const Vector3<Real>& w, bool columns)
      : Base(true) {
    if (columns) {
      this->SetColumn(0, u);
      this->SetColumn(1, v);
      this->SetColumn(2, w);
    } else {
      this->SetRow(0, u);
      this->SetRow(1, v);
      this->SetRow(2, w);
    }
  }
  /// diag(d0, d1, d2).
  Matrix3(Real d0, Real d1, Real d2) : Base(true) { MakeDiagonal(d0, d1, d2); }
  /// The rotation by angle (radians, counter-clockwise) about a unit axis.
  Matrix3(const Vector3<Real>& axis, Real angle) : Base(true) { FromAxisAngle(axis, angle); }

  void MakeDiagonal(Real d0, Real d1, Real d2) {
    this->MakeZero();
    this->mEntry[0] = d0;
    this->mEntry[4] = d1;
    this->mEntry[8] = d2;
  }

  /// Rodrigues' rotation formula; the axis must have unit length.
  Matrix3& FromAxisAngle(const Vector3<Real>& axis, Real angle) {
    const Real cs = Math<Real>::Cos(angle);
    const Real sn = Math<Real>::Sin(angle);
    const Real oneMinusCos = Real(1) - cs;
    const Real x = axis[0], y = axis[1], z = axis[2];
    const Real xym = x * y * oneMinusCos, xzm = x * z * oneMinusCos, yzm = y * z * oneMinusCos;
    const Real xs = x * sn, ys = y * sn, zs = z * sn;
    Real* e = this->mEntry;
    e[0] = x * x * oneMinusCos + cs;
    e[1] = xym - zs;
    e[2] = xzm + ys;
    e[3] = xym + zs;
    e[4] = y * y * oneMinusCos + cs;
    e[5] = yzm - xs;
    e[6] = xzm - ys;
    e[7] = yzm + xs;
    e[8] = z * z * oneMinusCos + cs;
    return *this;
  }

  /// this * diag(d): column c scaled by d[c].
  Matrix3 TimesDiagonal(const Vector3<Real>& d) const {
    const Real* e = this->mEntry;
    return Matrix3(e[0] * d[0], e[1] * d[1], e[2] * d[2], e[3] * d[0], e[4] * d[1], e[5] * d[2],
                   e[6] * d[0], e[7] * d[1], e[8] * d[2]);
  }
  /// diag(d) * this: row r scaled by d[r].
  Matrix3 DiagonalTimes(const Vector3<Real>& d) const {
    const Real* e = this->mEntry;
    return Matrix3(d[0] * e[0], d[0] * e[1], d[0] * e[2], d[1] * e[3], d[1] * e[4], d[1] * e[5],
                   d[2] * e[6], d[2] * e[7], d[2] * e[8]);
  }

  /// The transposed matrix of cofactors: Inverse() times the determinant.
  Matrix3 Adjoint() const {
    const Real* e = this->mEntry;
    return Matrix3(e[4] * e[8] - e[5] * e[7], e[2] * e[7] - e[1] * e[8], e[1] * e[5] - e[2] * e[4],
                   e[5] * e[6] - e[3] * e[8], e[0] * e[8] - e[2] * e[6], e[2] * e[3] - e[0] * e[5],
                   e[3] * e[7] - e[4] * e[6], e[1] * e[6] - e[0] * e[7], e[0] * e[4] - e[1] * e[3]);
  }
  Real Determinant() const {
    const Real* e = this->mEntry;
    return e[0] * (e[4] * e[8] - e[5] * e[7]) + e[1] * (e[5] * e[6] - e[3] * e[8]) +
           e[2] * (e[3] * e[7] - e[4] * e[6]);
  }
  /// The inverse by cofactors, or the zero matrix when |determinant| <=
  /// ZERO_TOLERANCE.
  Matrix3 Inverse() const {
    const Real* e = this->mEntry;
    const Matrix3 adjoint = Adjoint();
    const Real* a = adjoint.mEntry;
    return Base::inverseFromAdjoint(adjoint, e[0] * a[0] + e[1] * a[3] + e[2] * a[6]);
  }

  static const Matrix3 ZERO;
  static const Matrix3 IDENTITY;
};

template <typename Real> constinit const Matrix3<Real> Matrix3<Real>::ZERO(true);
template <typename Real> constinit const Matrix3<Real> Matrix3<Real>::IDENTITY(false);

using Matrix3f = Matrix3<float>;
using Matrix3d = Matrix3<double>;

} // namespace Wm4
