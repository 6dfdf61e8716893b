#pragma once

#include <cstdint>
#include <string>

namespace kv::impl {

/// The hub's duration text for log lines ("2m 5s", "1s 500ms"; "0ms" for
/// nothing), the rule of qzSystem's qzDurationFormat.h; `appendTotal` adds
/// " (Nms)" from one second on.
std::string formatDuration(std::int64_t durationMs, int mode = 1, bool appendTotal = false);

} // namespace kv::impl
