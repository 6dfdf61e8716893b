#pragma once

#include <Wm4/Matrix3.h>
#include <Wm4/VectorBase.h>

namespace Wm4 {

/// Quaternion w + x i + y j + z k, stored in the order w, x, y, z. Unit
/// quaternions represent rotations; q and -q give the same rotation. The
/// rotation of a vector v is q v conj(q), the same as the matrix of
/// ToRotationMatrix applied to v as a column. A plain value; the default
/// quaternion is (0, 0, 0, 0).
template <typename Real> class Quaternion : public detail::VectorBase<Quaternion<Real>, 4, Real> {
public:
  Quaternion() = default;
  constexpr Quaternion(Real w, Real x, Real y, Real z) {
    this->mTuple[0] = w;
    this->mTuple[1] = x;
    this->mTuple[2] = y;
    this->mTuple[3] = z;
  }
  explicit Quaternion(const Matrix3<Real>& rotation) { FromRotationMatrix(rotation); }
  Quaternion(const Vector3<Real>& axis, Real angle) { FromAxisAngle(axis, angle); }

  Real W() const { return this->mTuple[0]; }
  Real& W() { return this->mTuple[0]; }
  Real X() const { return this->mTuple[1]; }
  Real& X() { return this->mTuple[1]; }
  Real Y() const { return this->mTuple[2]; }
  Real& Y() { return this->mTuple[2]; }
  Real Z() const { return this->mTuple[3]; }
  Real& Z() { return this->mTuple[3]; }

  using detail::VectorBase<Quaternion<Real>, 4, Real>::operator*;

  /// Hamilton product: rotating by (this * other) rotates by other first.
  Quaternion operator*(const Quaternion& other) const {
    const Real* p = this->mTuple;
    const Real* q = other.mTuple;
    return Quaternion(p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3],
                      p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2],
                      p[0] * q[2] + p[2] * q[0] + p[3] * q[1] - p[1] * q[3],
                      p[0] * q[3] + p[3] * q[0] + p[1] * q[2] - p[2] * q[1]);
  }

  Quaternion Conjugate() const {
    return Quaternion(this->mTuple[0], -this->mTuple[1], -this->mTuple[2], -this->mTuple[3]);
  }
  /// conj(q) / |q|^2, or the zero quaternion for the zero quaternion.
  Quaternion Inverse() const {
    const Real norm = this->SquaredLength();
    if (norm > Real(0)) return Conjugate() * (Real(1) / norm);
    return ZERO;
  }

  /// Shoemake's method: from the trace when it is positive, otherwise from the
  /// largest diagonal entry, which keeps the square root away from zero.
  Quaternion& FromRotationMatrix(const Matrix3<Real>& rot) {
    const Real trace = rot(0, 0) + rot(1, 1) + rot(2, 2);
    Real* q = this->mTuple;
    if (trace > Real(0)) {
      Real root = Math<Real>::Sqrt(trace + Real(1));
      q[0] = Real(0.5) * root;
      root = Real(0.5) / root;
      q[1] = (rot(2, 1) - rot(1, 2)) * root;
      q[2] = (rot(0, 2) - rot(2, 0)) * root;
      q[3] = (rot(1, 0) - rot(0, 1)) * root;
    } else {
      int i = 0;
      if (rot(1, 1) > rot(0, 0)) i = 1;
      if (rot(2, 2) > rot(i, i)) i = 2;
      const int j = (i + 1) % 3;
      const int k = (j + 1) % 3;
      Real root = Math<Real>::Sqrt(rot(i, i) - rot(j, j) - rot(k, k) + Real(1));
      Real* v = q + 1;
      v[i] = Real(0.5) * root;
      root = Real(0.5) / root;
      q[0] = (rot(k, j) - rot(j, k)) * root;
      v[j] = (rot(j, i) + rot(i, j)) * root;
      v[k] = (rot(k, i) + rot(i, k)) * root;
    }
    return *this;
  }

  /// The rotation matrix of a unit quaternion.
  void ToRotationMatrix(Matrix3<Real>& rot) const {
    const Real w = this->mTuple[0], x = this->mTuple[1], y = this->mTuple[2], z = this->mTuple[3];
    const Real tx = Real(2) * x, ty = Real(2) * y, tz = Real(2) * z;
    const Real twx = w * tx, twy = w * ty, twz = w * tz;
    const Real txx = x * tx, txy = x * ty, txz = x * tz;
    const Real tyy = y * ty, tyz = y * tz, tzz = z * tz;
    rot =
        Matrix3<Real>(Real(1) - (tyy + tzz), txy - twz, txz + twy, txy + twz, Real(1) - (txx + tzz),
                      tyz - twx, txz - twy, tyz + twx, Real(1) - (txx + tyy));
  }

  /// The rotation by angle (radians) about a unit axis.
  Quaternion& FromAxisAngle(const Vector3<Real>& axis, Real angle) {
    const Real half = Real(0.5) * angle;
    const Real sn = Math<Real>::Sin(half);
    this->mTuple[0] = Math<Real>::Cos(half);
    this->mTuple[1] = sn * axis[0];
    this->mTuple[2] = sn * axis[1];
    this->mTuple[3] = sn * axis[2];
    return *this;
  }
  /// Axis and angle of a unit quaternion: angle = 2 acos(w) (clamped) and the
  /// normalised vector part; (1, 0, 0) and 0 when the vector part is zero.
  void ToAxisAngle(Vector3<Real>& axis, Real& angle) const {
    const Real* q = this->mTuple;
    const Real sqrLength = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (sqrLength > Real(0)) {
      angle = Real(2) * Math<Real>::ACos(q[0]);
      const Real inverse = Real(1) / Math<Real>::Sqrt(sqrLength);
      axis = Vector3<Real>(q[1] * inverse, q[2] * inverse, q[3] * inverse);
    } else {
      angle = Real(0);
      axis = Vector3<Real>::UNIT_X;
    }
  }

  /// v rotated by this unit quaternion.
  Vector3<Real> Rotate(const Vector3<Real>& vector) const {
    Matrix3<Real> rot;
    ToRotationMatrix(rot);
    return rot * vector;
  }

  /// Spherical interpolation from p (t = 0) to q (t = 1) along the arc that
  /// the two quaternions span as given: no sign flip picks the shorter arc.
  /// An angle below ZERO_TOLERANCE gives p.
  Quaternion& Slerp(Real t, const Quaternion& p, const Quaternion& q) {
    const Real angle = Math<Real>::ACos(p.Dot(q));
    if (Math<Real>::FAbs(angle) >= Math<Real>::ZERO_TOLERANCE) {
      const Real sinAngle = Math<Real>::Sin(angle);
      const Real coeff0 = Math<Real>::Sin((Real(1) - t) * angle) / sinAngle;
      const Real coeff1 = Math<Real>::Sin(t * angle) / sinAngle;
      *this = p * coeff0 + q * coeff1;
    } else {
      *this = p;
    }
    return *this;
  }

  static const Quaternion ZERO;
  static const Quaternion IDENTITY;
};

template <typename Real>
constinit const Quaternion<Real> Quaternion<Real>::ZERO(Real(0), Real(0), Real(0), Real(0));
template <typename Real>
constinit const Quaternion<Real> Quaternion<Real>::IDENTITY(Real(1), Real(0), Real(0), Real(0));

using Quaternionf = Quaternion<float>;
using Quaterniond = Quaternion<double>;

} // namespace Wm4
