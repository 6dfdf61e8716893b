#pragma once

// The one way the compression devices report: a CRITICAL line without
// qualifier in the process log.

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace qz::compress {

inline qzLogObject Critical() { return qzLogObject(CRITICAL, nullptr, qzLog::editPtr()); }

/// Capacity bounds of the devices' buffers.
inline std::uint64_t Clamp(std::uint64_t value, std::uint64_t low, std::uint64_t high) {
  return value > high ? high : (value < low ? low : value);
}

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

} // namespace qz::compress
