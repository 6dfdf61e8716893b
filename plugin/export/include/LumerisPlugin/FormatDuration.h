#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <string>

namespace kv::client {

/// A duration in milliseconds as log text ("1h 2m", "5s 300ms"): the units
/// from the largest non-zero one down to the lowest one that `mode` allows,
/// zero units in between included; "0ms" when nothing is written. Mode 1
/// shows seconds only below one hour and milliseconds only below one minute;
/// mode 2 shows nothing below minutes (under one minute: "0ms"); any other
/// mode shows down to milliseconds. `appendTotal` adds " (Nms)" from one
/// second on. Any thread.
LUMERISPLUGIN_EXPORT std::string formatDuration(std::int64_t durationMs, int mode, bool appendTotal);

} // namespace kv::client
