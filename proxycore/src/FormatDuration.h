#pragma once

// Durations of the library's log lines: "1d 0h 5m", "1m 5s", "0ms".

#include <cstdint>
#include <string>

namespace kv::proxy::impl {

/// `mode` 1 shows minutes at the smallest when hours are present, seconds
/// when minutes are the largest unit, milliseconds otherwise.
std::string formatDuration(std::int64_t durationMs, int mode, bool withTotal);

} // namespace kv::proxy::impl
