#pragma once

#include <Wm4/EntrywiseArithmetic.h>

namespace Wm4::detail {

/// What Vector2, Vector3, Vector4 and Quaternion share: N components of Real
/// stored contiguously in index order (the memory image that streams and GPU
/// buffers copy), component access, dot product and length, beside the
/// entry-wise comparison and linear arithmetic of every tuple. Derived is the concrete type the
/// operations return.
///
/// The metric operations (Length, Normalize, ...) need a floating-point Real;
/// integer instantiations (8-bit colours, viewport sizes) use storage and
/// access only.
template <typename Derived, int N, typename Real>
class VectorBase : public EntrywiseArithmetic<Derived, Real, N> {
public:
  static constexpr int DIMENSION = N;

  // Raw access: the N components in order.
  operator const Real*() const { return mTuple; }
  operator Real*() { return mTuple; }
  Real operator[](int i) const { return mTuple[i]; }
  Real& operator[](int i) { return mTuple[i]; }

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
  // Constructors are constexpr so that the constants (ZERO, IDENTITY, ...) are
  // constant-initialised: objects built while the program loads copy them, in
  // an order between files that nobody controls.
  constexpr VectorBase() {
    WM4_UNROLL
    for (int i = 0; i < N; ++i) mTuple[i] = Real(0);
  }

  using EntrywiseArithmetic<Derived, Real, N>::self;

  Real mTuple[N];
};

} // namespace Wm4::detail
