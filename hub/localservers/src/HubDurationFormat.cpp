#include "HubDurationFormat.h"

#include <qzSystem/qzDurationFormat.h>

namespace kv::impl {

std::string formatDuration(std::int64_t durationMs, int mode, bool appendTotal) {
  const qz::impl::DurationUnits units = qz::impl::formatDurationUnits(durationMs, mode);
  if (units.written == 0) return "0ms";
  // The whole value follows from one second on, even when one unit shows.
  if (appendTotal && units.components >= 2) return units.text + qz::impl::durationTotalSuffix(durationMs);
  return units.text;
}

} // namespace kv::impl
