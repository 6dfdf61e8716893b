#pragma once

#include <Wm4/Math.h>

namespace Wm4::detail {

/// What vectors and matrices share: entry-wise comparison and linear
/// arithmetic over COUNT contiguous values of Real. Derived is the concrete
/// type the operations return; it converts to const Real* and Real* (its
/// entries in index order) and its default value is all zeros.
template <typename Derived, typename Real, int COUNT> class EntrywiseArithmetic {
public:
  /// Entry-wise floating-point equality: NaN never equals, -0 equals +0.
  bool operator==(const EntrywiseArithmetic& other) const {
    const Real* a = entries();
    const Real* b = other.entries();
    WM4_UNROLL
    for (int i = 0; i < COUNT; ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }
  bool operator!=(const EntrywiseArithmetic& other) const { return !(*this == other); }

  Derived operator+(const Derived& other) const {
    Derived result;
    Real* out = result;
    const Real* a = entries();
    const Real* b = other;
    WM4_UNROLL
    for (int i = 0; i < COUNT; ++i) out[i] = a[i] + b[i];
    return result;
  }
  Derived operator-(const Derived& other) const {
    Derived result;
    Real* out = result;
    const Real* a = entries();
    const Real* b = other;
    WM4_UNROLL
    for (int i = 0; i < COUNT; ++i) out[i] = a[i] - b[i];
    return result;
  }
  Derived operator-() const {
    Derived result;
    Real* out = result;
    const Real* a = entries();
    WM4_UNROLL
    for (int i = 0; i < COUNT; ++i) out[i] = -a[i];
    return result;
  }
  Derived operator*(Real scalar) const {
    Derived result;
    Real* out = result;
    const Real* a = entries();
    WM4_UNROLL
    for (int i = 0; i < COUNT; ++i) out[i] = scalar * a[i];
    return result;
  }
  /// Multiplies by the reciprocal; a zero divisor gives MAX_REAL in every
  /// entry, so that callers get a huge but finite answer, never inf or NaN.
  Derived operator/(Real scalar) const {
    Derived result;
    Real* out = result;
    const Real* a = entries();
    if (scalar != Real(0)) {
      const Real inverse = Real(1) / scalar;
      WM4_UNROLL
      for (int i = 0; i < COUNT; ++i) out[i] = inverse * a[i];
    } else {
      WM4_UNROLL
      for (int i = 0; i < COUNT; ++i) out[i] = Math<Real>::MAX_REAL;
    }
    return result;
  }
  friend Derived operator*(Real scalar, const Derived& value) { return value * scalar; }

  Derived& operator+=(const Derived& other) {
    Real* a = entries();
    const Real* b = other;
    WM4_UNROLL
    for (int i = 0; i < COUNT; ++i) a[i] += b[i];
    return self();
  }
  Derived& operator-=(const Derived& other) {
    Real* a = entries();
    const Real* b = other;
    WM4_UNROLL
    for (int i = 0; i < COUNT; ++i) a[i] -= b[i];
    return self();
  }
  Derived& operator*=(Real scalar) {
    Real* a = entries();
    WM4_UNROLL
    for (int i = 0; i < COUNT; ++i) a[i] *= scalar;
    return self();
  }
  Derived& operator/=(Real scalar) { return self() = self() / scalar; }

protected:
  EntrywiseArithmetic() = default;

  Derived& self() { return static_cast<Derived&>(*this); }
  const Derived& self() const { return static_cast<const Derived&>(*this); }

private:
  const Real* entries() const { return self(); }
  Real* entries() { return self(); }
};

} // namespace Wm4::detail
