#include "ofObbDiagonalSquared.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace of {

namespace {

constexpr int kObbBytes = 60;

/// A float4 of the box, as the server's byte-wise reader rebuilds it: every
/// NaN becomes the quiet NaN of positive sign, whatever its payload, which
/// later steps carry into the result.
double floatAt(const char* bytes, int offset) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes + offset);
  const std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                             std::uint32_t(b[3]) << 24;
  const float value = std::bit_cast<float>(bits);
  return std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : double(value);
}

} // namespace

bool ObbDiagonalSquared(const char* bytes, int length, float& value, std::string& why) {
  if (length != kObbBytes) {
    why = "Invalid obb: " + std::to_string(length) + " bytes, 60 expected";
    return false;
  }
  // Squares of float values are exact in double, so x * x is what the
  // server's power operator gives; no sum or product of such values can
  // leave the range of a double.
  double total = 0;
  for (int k = 0; k < 3; ++k) {
    const double x = floatAt(bytes, 12 + 12 * k), y = floatAt(bytes, 16 + 12 * k), z = floatAt(bytes, 20 + 12 * k);
    const double axis = x * x + y * y + z * z;
    const double half = floatAt(bytes, 48 + 4 * k);
    total = total + 4 * half * half * axis;
  }
  const float rounded = float(total);
  if (std::isinf(rounded) && !std::isinf(total)) {
    why = "value out of range: overflow";
    return false;
  }
  if (rounded == 0.0f && total != 0.0) {
    why = "value out of range: underflow";
    return false;
  }
  value = rounded;
  return true;
}

} // namespace of
