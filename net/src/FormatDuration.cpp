/*
 * Splits a millisecond count into units by repeated division, drops zero units at both ends, and
 * joins the rest from the highest down.
 */
#include "FormatDuration.h"

#include <qzSystem/qzStringUtils.h>

namespace qz::http::impl {

std::string formatDuration(std::int64_t durationMs, int mode, bool withRawMs) {
  static const char* const units[5] = {"ms", "s", "m", "h", "d"};
  static const std::int64_t divisors[4] = {1000, 60, 60, 24};
  std::int64_t parts[5] = {};
  std::int64_t value = durationMs;
  for (int i = 0; i < 4; ++i) {
    parts[i] = value % divisors[i];
    value = (value - parts[i]) / divisors[i];
  }
  parts[4] = value;
  int count = 5; // k: components left once the zero high ones are dropped
  while (count > 0 && parts[count - 1] == 0) --count;
  int lowest = 0;
  // A count of 3 means minutes lead: in mode 1, 61001 ms gives "1m 1s".
  if (mode == 1) lowest = count >= 4 ? 2 : count == 3 ? 1 : 0;
  else if (mode == 2) lowest = count >= 2 ? 2 : 1;
  while (lowest < count && parts[lowest] == 0) ++lowest;
  // Zero leaves no component to print.
  if (lowest >= count) return "0ms";
  std::string text;
  // Zeros between shown units stay: 3600001 ms in mode 0 gives "1h 0m 0s 1ms".
  for (int i = count - 1; i >= lowest; --i) {
    if (!text.empty()) text += " ";
    text += qzStringUtils::fromUInt64(static_cast<std::uint64_t>(parts[i])) + units[i];
  }
  if (withRawMs && count >= 2)
    text += " (" + qzStringUtils::fromUInt64(static_cast<std::uint64_t>(durationMs)) + "ms)";
  return text;
}

} // namespace qz::http::impl
