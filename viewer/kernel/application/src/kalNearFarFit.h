#pragma once

// The fit of near and far distances that the analyse context and the
// analyzer share.

namespace kal::impl {

inline constexpr float kNearDivisor = 500.0f;

/// Near 0 (the eye inside a sphere) takes the default or far / 500; a
/// degenerate pair spreads around near.
inline void fitNearFar(float& nearValue, float& farValue, float defaultNear) {
  if (nearValue == 0.0f) nearValue = defaultNear > 0.0f ? defaultNear : farValue / kNearDivisor;
  if (nearValue >= farValue) {
    farValue = nearValue * 10.0f;
    nearValue = nearValue / 10.0f;
  }
}

/// Something was gathered: far is not below near and lies beyond the eye.
inline bool hasDepths(float nearValue, float farValue) { return !(farValue < nearValue) && farValue > 0.0f; }

} // namespace kal::impl
