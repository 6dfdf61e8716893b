/*
 * Puts four named components on top of the storage, arithmetic, dot product and length that
 * VectorBase supplies. The base treats w like x, y and z: Dot, Length and Normalize include it,
 * and nothing here divides by it. The constants are declared in the class and defined after it,
 * where the type is complete.
 */
#pragma once

#include <Wm4/VectorBase.h>

namespace Wm4 {

/// Four-component vector (x, y, z, w), stored in that order. A plain value;
/// the default vector is (0, 0, 0, 0).
template <typename Real> class Vector4 : public detail::VectorBase<Vector4<Real>, 4, Real> {
public:
  // The base zeroes the tuple, so w starts as 0, not 1.
  Vector4() = default;
  constexpr Vector4(Real x, Real y, Real z, Real w) {
    this->mTuple[0] = x;
    this->mTuple[1] = y;
    this->mTuple[2] = z;
    this->mTuple[3] = w;
  }
  // Reads tuple[0] to tuple[3], so a pointer to three packed components is too short.
  constexpr explicit Vector4(const Real* tuple) : Vector4(tuple[0], tuple[1], tuple[2], tuple[3]) {}

  Real X() const { return this->mTuple[0]; }
  // The non-const accessors return a reference into the tuple: v.X() = 2 changes component 0.
  Real& X() { return this->mTuple[0]; }
  Real Y() const { return this->mTuple[1]; }
  Real& Y() { return this->mTuple[1]; }
  Real Z() const { return this->mTuple[2]; }
  Real& Z() { return this->mTuple[2]; }
  Real W() const { return this->mTuple[3]; }
  Real& W() { return this->mTuple[3]; }

  static const Vector4 ZERO;
  static const Vector4 UNIT_X;
  static const Vector4 UNIT_Y;
  static const Vector4 UNIT_Z;
  static const Vector4 UNIT_W;
  static const Vector4 ONE;
};

template <typename Real>
constinit const Vector4<Real> Vector4<Real>::ZERO(Real(0), Real(0), Real(0), Real(0));
template <typename Real>
constinit const Vector4<Real> Vector4<Real>::UNIT_X(Real(1), Real(0), Real(0), Real(0));
template <typename Real>
constinit const Vector4<Real> Vector4<Real>::UNIT_Y(Real(0), Real(1), Real(0), Real(0));
template <typename Real>
constinit const Vector4<Real> Vector4<Real>::UNIT_Z(Real(0), Real(0), Real(1), Real(0));
// The only unit constant with a non-zero w: (0, 0, 0, 1).
template <typename Real>
constinit const Vector4<Real> Vector4<Real>::UNIT_W(Real(0), Real(0), Real(0), Real(1));
template <typename Real>
constinit const Vector4<Real> Vector4<Real>::ONE(Real(1), Real(1), Real(1), Real(1));

using Vector4f = Vector4<float>;
using Vector4d = Vector4<double>;

} // namespace Wm4
