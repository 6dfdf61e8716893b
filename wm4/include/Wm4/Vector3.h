/*
 * Puts three named components and the cross products on top of the storage, arithmetic, dot
 * product and length that VectorBase supplies. Passing the class itself as the Derived argument
 * lets the inherited operations return a Vector3. UnitCross runs Cross and then the inherited
 * Normalize. The constants are declared in the class and defined below it, in the header, because
 * they are template members.
 */
#pragma once

#include <Wm4/VectorBase.h>

namespace Wm4 {

/// Three-component vector (x, y, z), stored in that order. A plain value; the
/// default vector is (0, 0, 0).
template <typename Real> class Vector3 : public detail::VectorBase<Vector3<Real>, 3, Real> {
public:
  Vector3() = default;
  constexpr Vector3(Real x, Real y, Real z) {
    // The base constructor has already zeroed the tuple. The this-> is needed because the base
    // class depends on Real, so a plain mTuple would not be looked up there.
    this->mTuple[0] = x;
    this->mTuple[1] = y;
    this->mTuple[2] = z;
  }
  // Reads tuple[0] to tuple[2] without a null check.
  constexpr explicit Vector3(const Real* tuple) : Vector3(tuple[0], tuple[1], tuple[2]) {}

  Real X() const { return this->mTuple[0]; }
  Real& X() { return this->mTuple[0]; }
  Real Y() const { return this->mTuple[1]; }
  Real& Y() { return this->mTuple[1]; }
  Real Z() const { return this->mTuple[2]; }
  Real& Z() { return this->mTuple[2]; }

  /// Right-handed cross product this x other.
  Vector3 Cross(const Vector3& other) const {
    const Real* a = this->mTuple;
    const Real* b = other.mTuple;
    // UNIT_X x UNIT_Y: only a[0] * b[1] is non-zero, giving (0, 0, 1). Swapping the operands flips
    // the sign.
    return Vector3(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
  }
  /// The cross product normalised (the zero vector for parallel inputs).
  Vector3 UnitCross(const Vector3& other) const {
    Vector3 cross = Cross(other);
    cross.Normalize();
    return cross;
  }

  static const Vector3 ZERO;
  static const Vector3 UNIT_X;
  static const Vector3 UNIT_Y;
  static const Vector3 UNIT_Z;
  static const Vector3 ONE;
};

// constinit makes the build fail if a constant would need code at load time, so the constructors
// it uses must stay constexpr.
template <typename Real>
constinit const Vector3<Real> Vector3<Real>::ZERO(Real(0), Real(0), Real(0));
template <typename Real>
constinit const Vector3<Real> Vector3<Real>::UNIT_X(Real(1), Real(0), Real(0));
template <typename Real>
constinit const Vector3<Real> Vector3<Real>::UNIT_Y(Real(0), Real(1), Real(0));
template <typename Real>
constinit const Vector3<Real> Vector3<Real>::UNIT_Z(Real(0), Real(0), Real(1));
template <typename Real>
constinit const Vector3<Real> Vector3<Real>::ONE(Real(1), Real(1), Real(1));

using Vector3f = Vector3<float>;
using Vector3d = Vector3<double>;

} // namespace Wm4
