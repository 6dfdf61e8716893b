#pragma once

#include <qzSystem/qzPowerStatus.h>
#include <qzSystem/qzSystemExport.h>

#include <cstdint>

namespace qz {

/// Reads the power status at most once per interval and answers from the
/// last reading in between, so that it can be asked every frame. Not
/// synchronised: one thread per reader.
class QZSYSTEM_EXPORT qzPowerStatusReader {
public:
  /// Reads at once.
  explicit qzPowerStatusReader(std::int64_t minimumIntervalMs = 250);
  qzPowerStatusReader(const qzPowerStatusReader&) = default;
  qzPowerStatusReader& operator=(const qzPowerStatusReader&) = default;
  ~qzPowerStatusReader() = default;

  /// The status, read again first when the interval has passed.
  const qzPowerStatus& getPowerStatus();

  /// Reads the status when forced or when more than the interval has passed
  /// since the last reading; true when that reading changed the status.
  bool updatePowerStatusReader(bool force);

private:
  std::int64_t mMinimumIntervalMs;
  std::int64_t mLastReadingMs;
  qzPowerStatus mStatus;
};

} // namespace qz
