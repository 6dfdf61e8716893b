#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

// The loops over the components of small fixed-size types: unrolled even at
// -O2, so that a 3-vector operation stays in registers.
#define WM4_UNROLL _Pragma("GCC unroll 16")

namespace Wm4 {

/// Constants and scalar functions of the math layer, for Real = float or double.
/// Stateless; every member may be called from any thread.
template <typename Real> class Math {
  static_assert(std::is_floating_point_v<Real>, "Math is defined for float and double");

public:
  static constexpr Real EPSILON = std::numeric_limits<Real>::epsilon();
  /// Magnitude below which a length, determinant or denominator counts as zero.
  static constexpr Real ZERO_TOLERANCE = std::is_same_v<Real, float> ? Real(1e-06) : Real(1e-08);
  /// The largest finite value; stands for "no finite answer" in several queries.
  static constexpr Real MAX_REAL = std::numeric_limits<Real>::max();
  // Derived constants are computed in Real from the rounded base constants,
  // so that they carry the same rounding as Wild Magic's.
  static constexpr Real PI = Real(3.14159265358979323846);
  static constexpr Real WM4_PI = PI;
  static constexpr Real TWO_PI = Real(2) * PI;
  static constexpr Real HALF_PI = Real(0.5) * PI;
  static constexpr Real INV_PI = Real(1) / PI;
  static constexpr Real INV_TWO_PI = Real(1) / TWO_PI;
  static constexpr Real DEG_TO_RAD = PI / Real(180);
  static constexpr Real RAD_TO_DEG = Real(180) / PI;
  static constexpr Real LN_2 = Real(0.69314718055994530942);
  static constexpr Real LN_10 = Real(2.30258509299404568402);
  static constexpr Real INV_LN_2 = Real(1) / LN_2;
  static constexpr Real INV_LN_10 = Real(1) / LN_10;

  /// Arc cosine clamped to the domain: 0 at or above 1, PI at or below -1.
  static Real ACos(Real value) {
    if (value > Real(-1)) return value < Real(1) ? std::acos(value) : Real(0);
    return PI;
  }
  /// Arc sine clamped to the domain: HALF_PI at or above 1, -HALF_PI at or below -1.
  static Real ASin(Real value) {
    if (value > Real(-1)) return value < Real(1) ? std::asin(value) : HALF_PI;
    return -HALF_PI;
  }
  static Real ATan(Real value) { return std::atan(value); }
  static Real ATan2(Real y, Real x) { return std::atan2(y, x); }
  static Real Ceil(Real value) { return std::ceil(value); }
  static Real Cos(Real value) { return std::cos(value); }
  static Real Exp(Real value) { return std::exp(value); }
  static Real FAbs(Real value) { return std::fabs(value); }
  static Real Floor(Real value) { return std::floor(value); }
  static Real FMod(Real x, Real y) { return std::fmod(x, y); }
  static Real InvSqrt(Real value) { return Real(1) / std::sqrt(value); }
  static Real Log(Real value) { return std::log(value); }
  static Real Pow(Real base, Real exponent) { return std::pow(base, exponent); }
  static Real Sin(Real value) { return std::sin(value); }
  static Real Sqr(Real value) { return value * value; }
  static Real Sqrt(Real value) { return std::sqrt(value); }
  static Real Tan(Real value) { return std::tan(value); }
  /// -1, 0 or +1.
  static int Sign(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }
  static Real Sign(Real value) {
    return value > Real(0) ? Real(1) : (value < Real(0) ? Real(-1) : Real(0));
  }
};

} // namespace Wm4
