#pragma once

#include <Wm4/ColorBase.h>

namespace Wm4 {

/// Colour of four float channels r, g, b, a (a = opacity). A plain value; the
/// default colour is (0, 0, 0, 0).
class ColorRGBA : public detail::ColorBase<4> {
public:
  ColorRGBA() = default;
  constexpr ColorRGBA(float r, float g, float b, float a) {
    mTuple[0] = r;
    mTuple[1] = g;
    mTuple[2] = b;
    mTuple[3] = a;
  }
  explicit ColorRGBA(const float* tuple) : ColorRGBA(tuple[0], tuple[1], tuple[2], tuple[3]) {}

  float A() const { return mTuple[3]; }
  float& A() { return mTuple[3]; }

  static const ColorRGBA BLACK;   // (0, 0, 0, 1)
  static const ColorRGBA WHITE;   // (1, 1, 1, 1)
  static const ColorRGBA INVALID; // (-1, -1, -1, -1): no colour set
};

inline constinit const ColorRGBA ColorRGBA::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
inline constinit const ColorRGBA ColorRGBA::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
inline constinit const ColorRGBA ColorRGBA::INVALID(-1.0f, -1.0f, -1.0f, -1.0f);

} // namespace Wm4
