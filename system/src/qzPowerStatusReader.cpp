/*
 * Caches the machine's power status and reads it again only when forced or when the last reading
 * is older than the minimum interval.
 */
#include <qzSystem/qzPowerStatusReader.h>

#include <qzSystem/qzSystemUtils.h>

#include "qzPowerSupplyFolder.h"

namespace qz {

qzPowerStatusReader::qzPowerStatusReader(std::int64_t minimumIntervalMs)
    : mMinimumIntervalMs(minimumIntervalMs), mLastReadingMs(0) {
  updatePowerStatusReader(true);
}

const qzPowerStatus& qzPowerStatusReader::getPowerStatus() {
  updatePowerStatusReader(false);
  return mStatus;
}

bool qzPowerStatusReader::updatePowerStatusReader(bool force) {
  // With an interval of 1000, a call after exactly 1000 ms still keeps the old status.
  if (!force && qzSystemUtils::GetTimeBaseMs() - mLastReadingMs <= mMinimumIntervalMs) return false;
  const qzPowerStatus status = impl::ReadPowerSupplyFolder(impl::kPowerSupplyFolder).mStatus;
  const bool changed = status != mStatus;
  mStatus = status;
  mLastReadingMs = qzSystemUtils::GetTimeBaseMs();
  return changed;
}

} // namespace qz
