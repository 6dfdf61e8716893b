#pragma once

// Duration and size texts of the streamed-geometry log lines, shared by the
// streamed-geometry libraries (private to them; nothing here is exported).
// Memory lines read "<what> use 1.5MB of memory" (three significant digits,
// at most one decimal, steps of 1024); timing lines end in the duration text
// of mode 1 ("1s 500ms", "2m 5s", "1h 2m").

#include <qzSystem/qzDurationFormat.h>
#include <qzSystem/qzUnitPrefixFormat.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace of::impl {

/// `total` appends " (Nms)" when more than one unit was written.
inline std::string formatDuration(std::int64_t durationMs, int mode, bool total) {
  const qz::impl::DurationUnits units = qz::impl::formatDurationUnits(durationMs, mode);
  if (units.written == 0) return "0ms";
  if (total && units.written > 1) return units.text + qz::impl::durationTotalSuffix(durationMs);
  return units.text;
}

inline std::string formatDuration(std::int32_t durationMs, int mode, bool total) {
  return formatDuration(static_cast<std::int64_t>(durationMs), mode, total);
}

/// Fractions of a millisecond are dropped (toward zero); a value beyond the
/// 64-bit range is clamped instead of being undefined.
inline std::string formatDuration(float durationMs, int mode, bool total) {
  std::int64_t ms = 0;
  if (durationMs >= 0x1p63f) ms = INT64_MAX;
  else if (durationMs <= -0x1p63f) ms = INT64_MIN;
  else if (durationMs == durationMs) ms = static_cast<std::int64_t>(durationMs);
  return formatDuration(ms, mode, total);
}

/// Byte counts and other whole numbers.
inline std::string formatWithUnitPrefix(std::uint64_t value, int significantDigits, int maxDecimals, bool binary,
                                        bool large, bool small) {
  return qz::impl::formatWithUnitPrefix(value, significantDigits, maxDecimals, binary, large, small);
}

/// The double form writes the magnitude only.
inline std::string formatWithUnitPrefix(double value, int significantDigits, int maxDecimals, bool binary,
                                        bool large, bool small) {
  return qz::impl::formatWithUnitPrefix(value, significantDigits, maxDecimals, binary, large, small);
}

/// The single-precision form (rates) keeps the sign: a rate of -1 reads "-1".
inline std::string formatWithUnitPrefix(float value, int significantDigits, int maxDecimals, bool binary, bool large,
                                        bool small) {
  const std::string text = qz::impl::formatMagnitudeWithUnitPrefix(std::fabs(double(value)), significantDigits,
                                                                   maxDecimals, binary, large, small);
  return value < 0 ? "-" + text : text;
}

} // namespace of::impl
