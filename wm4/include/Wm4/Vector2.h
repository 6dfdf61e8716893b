#pragma once

#include <Wm4/VectorBase.h>

namespace Wm4 {

/// Two-component vector (x, y), stored in that order. A plain value; the
/// default vector is (0, 0).
template <typename Real> class Vector2 : public detail::VectorBase<Vector2<Real>, 2, Real> {
public:
  Vector2() = default;
  constexpr Vector2(Real x, Real y) {
    this->mTuple[0] = x;
    this->mTuple[1] = y;
  }
  constexpr explicit Vector2(const Real* tuple) : Vector2(tuple[0], tuple[1]) {}

  Real X() const { return this->mTuple[0]; }
  Real& X() { return this->mTuple[0]; }
  Real Y() const { return this->mTuple[1]; }
  Real& Y() { return this->mTuple[1]; }

  /// (y, -x): the vector turned a quarter turn clockwise.
  Vector2 Perp() const { return Vector2(this->mTuple[1], -this->mTuple[0]); }
  /// x * other.y - y * other.x: the z component of the 3D cross product.
  Real DotPerp(const Vector2& other) const {
    return this->mTuple[0] * other.mTuple[1] - this->mTuple[1] * other.mTuple[0];
  }

  static const Vector2 ZERO;
  static const Vector2 UNIT_X;
  static const Vector2 UNIT_Y;
  static const Vector2 ONE;
};

template <typename Real> constinit const Vector2<Real> Vector2<Real>::ZERO(Real(0), Real(0));
template <typename Real> constinit const Vector2<Real> Vector2<Real>::UNIT_X(Real(1), Real(0));
template <typename Real> constinit const Vector2<Real> Vector2<Real>::UNIT_Y(Real(0), Real(1));
template <typename Real> constinit const Vector2<Real> Vector2<Real>::ONE(Real(1), Real(1));

using Vector2f = Vector2<float>;
using Vector2d = Vector2<double>;

} // namespace Wm4
