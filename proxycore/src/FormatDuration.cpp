#include "FormatDuration.h"

#include <qzSystem/qzDurationFormat.h>

namespace kv::proxy::impl {

std::string formatDuration(std::int64_t durationMs, int mode, bool withTotal) {
  const qz::impl::DurationUnits units = qz::impl::formatDurationUnits(durationMs, mode);
  if (units.written == 0) return "0ms";
  if (withTotal && units.components >= 2) return units.text + qz::impl::durationTotalSuffix(durationMs);
  return units.text;
}

} // namespace kv::proxy::impl
