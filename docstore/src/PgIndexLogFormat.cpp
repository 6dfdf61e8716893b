/*
 * Formats durations and rates for log lines through the qzSystem helpers.
 */
#include "PgIndexLogFormat.h"

#include <qzSystem/qzDurationFormat.h>
#include <qzSystem/qzUnitPrefixFormat.h>

namespace kv::proxy::impl {

std::string formatPgIndexDuration(std::int64_t durationMs) {
  const qz::impl::DurationUnits units = qz::impl::formatDurationUnits(durationMs, 1);
  // When no unit was written, the log line still needs a value.
  return units.written == 0 ? std::string("0ms") : units.text;
}

std::string formatPgIndexRate(double perSecond) {
  return qz::impl::formatWithUnitPrefix(perSecond, 3, 1, false, true, true);
}

} // namespace kv::proxy::impl
