#pragma once

// Duration text of log lines ("1h 2m", "1s 500ms"): the units from the
// largest non-zero one down to the lowest one the mode allows. Inline and
// header-only, so that each library keeps its own (unexported) formatter
// over the one rule; the libraries differ only in when they append the
// whole value in milliseconds.

#include <qzSystem/qzStringUtils.h>

#include <cstdint>
#include <string>

namespace qz::impl {

struct DurationUnits {
  /// The units written, largest first; empty when none was.
  std::string text;
  /// Components left once the zero high ones are dropped (0 for 0 ms, 2
  /// from one second on, 5 from one day on).
  int components = 0;
  /// How many units `text` holds.
  int written = 0;
};

/// Mode 1 stops at seconds from one minute on and at minutes from one hour
/// on; mode 2 shows nothing below minutes; any other mode shows down to
/// milliseconds. Zero units between the largest and the lowest shown are
/// written too.
inline DurationUnits formatDurationUnits(std::int64_t durationMs, int mode) {
  static const char* const units[5] = {"ms", "s", "m", "h", "d"};
  static const std::int64_t divisors[4] = {1000, 60, 60, 24};
  std::int64_t parts[5] = {};
  std::int64_t value = durationMs;
  for (int i = 0; i < 4; ++i) {
    parts[i] = value % divisors[i];
    value = (value - parts[i]) / divisors[i];
  }
  parts[4] = value;
  DurationUnits out;
  int& count = out.components;
  count = 5;
  while (count > 0 && parts[count - 1] == 0) --count;
  int lowest = 0;
  if (mode == 1) lowest = count >= 4 ? 2 : count == 3 ? 1 : 0;
  else if (mode == 2) lowest = count >= 2 ? 2 : 1;
  while (lowest < count && parts[lowest] == 0) ++lowest;
  for (int i = count - 1; i >= lowest; --i) {
    if (!out.text.empty()) out.text += " ";
    out.text += qzStringUtils::fromUInt64(static_cast<std::uint64_t>(parts[i])) + units[i];
    ++out.written;
  }
  return out;
}

/// " (Nms)": the whole value that a duration text may end with.
inline std::string durationTotalSuffix(std::int64_t durationMs) {
  return " (" + qzStringUtils::fromUInt64(static_cast<std::uint64_t>(durationMs)) + "ms)";
}

} // namespace qz::impl
