#pragma once

#include <chrono>
#include <cstdint>

namespace qz::detail {

/// Milliseconds of the steady clock: the time base of the controllers that
/// scale their motion by the time between two frames (never process CPU
/// time, never the wall clock that the user may set).
inline std::int64_t steadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace qz::detail
