#pragma once

#include <cmath>

namespace Wm4::detail {

/// What ColorRGB and ColorRGBA share: N float channels stored in order,
/// nominally within [0, 1] but never clamped, access and comparison.
template <int N> class ColorBase {
public:
  operator const float*() const { return mTuple; }
  operator float*() { return mTuple; }
  float operator[](int i) const { return mTuple[i]; }
  float& operator[](int i) { return mTuple[i]; }

  float R() const { return mTuple[0]; }
  float& R() { return mTuple[0]; }
  float G() const { return mTuple[1]; }
  float& G() { return mTuple[1]; }
  float B() const { return mTuple[2]; }
  float& B() { return mTuple[2]; }

  /// Exact channel-wise equality (NaN never equals).
  bool operator==(const ColorBase& other) const {
    for (int i = 0; i < N; ++i)
      if (!(mTuple[i] == other.mTuple[i])) return false;
    return true;
  }
  bool operator!=(const ColorBase& other) const { return !(*this == other); }

  /// True when every channel differs by less than 1e-6 (the float difference
  /// widened to double), the tolerance of the scene objects' comparisons.
  bool Equals(const ColorBase& other) const {
    for (int i = 0; i < N; ++i)
      if (!(double(std::fabs(mTuple[i] - other.mTuple[i])) < 1e-6)) return false;
    return true;
  }

protected:
  // Constructors are constexpr so that the constants (BLACK, WHITE, ...) are
  // constant-initialised: objects built while the program loads copy them, in
  // an order between files that nobody controls.
  constexpr ColorBase() {
    for (float& channel : mTuple) channel = 0.0f;
  }

  float mTuple[N];
};

} // namespace Wm4::detail
