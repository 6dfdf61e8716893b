#pragma once

#include <cstdint>

namespace qz {

/// Where the machine's power comes from and how full its battery is.
/// A plain value.
struct qzPowerStatus {
  /// 0 on battery, 1 on mains power, 2 unknown.
  std::int32_t mACLineStatus = 2;
  /// Remaining battery charge 0 to 100, or 101 when unknown (no battery).
  std::int32_t mBatteryPercent = 101;

  bool operator==(const qzPowerStatus& other) const {
    return mACLineStatus == other.mACLineStatus && mBatteryPercent == other.mBatteryPercent;
  }
  /// Any field that differs makes two statuses different.
  bool operator!=(const qzPowerStatus& other) const { return !(*this == other); }
};

} // namespace qz
