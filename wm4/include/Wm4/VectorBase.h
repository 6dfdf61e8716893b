#pragma once

#include <Wm4/Math.h>

namespace Wm4::detail {

/// What Vector2, Vector3, Vector4 and Quaternion share: N components of Real
/// stored contiguously in index order (the memory image that streams and GPU
/// buffers copy), component access, comparison, linear arithmetic, dot product
/// and length. Derived is the concrete type the operations return.
///
/// The metric operations (Length, Normalize, ...) need a floating-point Real;
/// integer instantiations (8-bit colours, viewport sizes) use storage and
/// access only.
template <typename Derived, int N, typename Real> class VectorBase {
public:
  static constexpr int DIMENSION = N;

  // Raw access: the N components in order.
  operator const Real*() const { return mTuple; }
  operator Real*() { return mTuple; }
  Real operator[](int i) const { return mTuple[i]; }
  Real& operator[](int i) { return mTuple[i]; }

  /// Component-wise floating-point equality: NaN never equals, -0 equals +0.
  bool operator==(const VectorBase& other) const {
    WM4_UNROLL
    for (int i = 0; i < N; ++i)
      if (!(mTuple[i] == other.mTuple[i])) return false;
    return true;
  }
  bool operator!=(const VectorBase& other) const { return !(*this == other); }

  Derived operator+(const Derived& other) const {
    Derived result;
    WM4_UNROLL
    for (int i = 0; i < N; ++i) result[i] = mTuple[i] + other[i];
    return result;
  }
  Derived operator-(const Derived& other) const {
    Derived result;
    WM4_UNROLL
    for (int i = 0; i < N; ++i) result[i] = mTuple[i] - other[i];
    return result;
  }
  Derived operator-() const {
    Derived result;
    WM4_UNROLL
    for (int i = 0; i < N; ++i) result[i] = -mTuple[i];
    return result;
  }
  Derived operator*(Real scalar) const {
    Derived result;
    WM4_UNROLL
    for (int i = 0; i < N; ++i) result[i] = scalar * mTuple[i];
    return result;
  }
  /// Multiplies by the reciprocal; a zero divisor gives MAX_REAL in every
  /// component, so that callers get a huge but finite answer, never inf or NaN.
  Derived operator/(Real scalar) const {
    Derived result;
    if (scalar != Real(0)) {
      const Real inverse = Real(1) / scalar;
      WM4_UNROLL
      for (int i = 0; i < N; ++i) result[i] = inverse * mTuple[i];
    } else {
      WM4_UNROLL
      for (int i = 0; i < N; ++i) result[i] = Math<Real>::MAX_REAL;
    }
    return result;
  }
  friend Derived operator*(Real scalar, const Derived& vector) { return vector * scalar; }

  Derived& operator+=(const Derived& other) {
    WM4_UNROLL
    for (int i = 0; i < N; ++i) mTuple[i] += other[i];
    return self();
  }
  Derived& operator-=(const Derived& other) {
    WM4_UNROLL
    for (int i = 0; i < N; ++i) mTuple[i] -= other[i];
    return self();
  }
  Derived& operator*=(Real scalar) {
    WM4_UNROLL
    for (int i = 0; i < N; ++i) mTuple[i] *= scalar;
    return self();
  }
  Derived& operator/=(Real scalar) { return self() = self() / scalar; }

  Real Dot(const Derived& other) const {
    Real sum = mTuple[0] * other[0];
    WM4_UNROLL
    for (int i = 1; i < N; ++i) sum += mTuple[i] * other[i];
    return sum;
  }
  Real SquaredLength() const { return Dot(self()); }
  Real Length() const { return Math<Real>::Sqrt(SquaredLength()); }

  /// Scales to unit length and returns the former length. A vector whose
  /// length is 0, or whose reciprocal length is not finite (subnormal, NaN),
  /// becomes the zero vector and 0 is returned.
  Real Normalize() {
    const Real length = Length();
    if (length != Real(0)) {
      const Real inverse = Real(1) / length;
      if (std::isfinite(inverse)) {
        WM4_UNROLL
        for (int i = 0; i < N; ++i) mTuple[i] *= inverse;
        return length;
      }
    }
    WM4_UNROLL
    for (int i = 0; i < N; ++i) mTuple[i] = Real(0);
    return Real(0);
  }

protected:
  VectorBase() {
    WM4_UNROLL
    for (int i = 0; i < N; ++i) mTuple[i] = Real(0);
  }

  Derived& self() { return static_cast<Derived&>(*this); }
  const Derived& self() const { return static_cast<const Derived&>(*this); }

  Real mTuple[N];
};

} // namespace Wm4::detail
