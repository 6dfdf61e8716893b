#pragma once

#include <cstdint>
#include <string>

namespace qz::http::impl {

/// A duration in milliseconds as log text ("1h 2m 3s 4ms"). The mode sets the
/// lowest unit shown: 1 drops milliseconds from 1 s and seconds from 1 h, 2
/// shows no unit below seconds (minutes from 1 min on), any other mode shows
/// everything; `withRawMs` appends " (Nms)" from one second on. Internal to
/// the library.
std::string formatDuration(std::int64_t durationMs, int mode, bool withRawMs);

} // namespace qz::http::impl
