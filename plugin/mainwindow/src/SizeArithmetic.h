#pragma once

// The settings' sizes in bytes: stored in MB and shared out in tenths, with
// 64-bit results that saturate or round down instead of wrapping.

#include <cstdint>
#include <limits>

namespace kv::client {

inline constexpr std::uint64_t kMegabyte = 1048576;

/// A size too large for 64 bits stays at the top instead of wrapping to a
/// small budget.
inline std::uint64_t MegabyteBytes(std::uint64_t count) {
  return count > std::numeric_limits<std::uint64_t>::max() / kMegabyte ? std::numeric_limits<std::uint64_t>::max()
                                                                      : count * kMegabyte;
}

/// bytes × tenths / 10, rounded down, without the overflow of multiplying
/// first (tenths at most 10).
inline std::uint64_t TenthsOf(std::uint64_t bytes, std::uint64_t tenths) {
  return bytes / 10 * tenths + bytes % 10 * tenths / 10;
}

} // namespace kv::client
