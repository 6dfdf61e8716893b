#pragma once

#include <Wm4/ColorBase.h>

namespace Wm4 {

/// Colour of three float channels r, g, b. A plain value; the default colour
/// is (0, 0, 0).
class ColorRGB : public detail::ColorBase<3> {
public:
  ColorRGB() = default;
  constexpr ColorRGB(float r, float g, float b) {
    mTuple[0] = r;
    mTuple[1] = g;
    mTuple[2] = b;
  }
  explicit ColorRGB(const float* tuple) : ColorRGB(tuple[0], tuple[1], tuple[2]) {}

  static const ColorRGB BLACK;   // (0, 0, 0)
  static const ColorRGB WHITE;   // (1, 1, 1)
  static const ColorRGB INVALID; // (-1, -1, -1): no colour set
};

inline constinit const ColorRGB ColorRGB::BLACK(0.0f, 0.0f, 0.0f);
inline constinit const ColorRGB ColorRGB::WHITE(1.0f, 1.0f, 1.0f);
inline constinit const ColorRGB ColorRGB::INVALID(-1.0f, -1.0f, -1.0f);

} // namespace Wm4
