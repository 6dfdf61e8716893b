#pragma once

#include <cstdint>
#include <string>

namespace kv::proxy::impl {

/// An elapsed time as the index log lines write it ("1m 5s", "250ms"): the
/// smallest unit shown is minutes from one hour on, seconds from one minute
/// on, milliseconds below. Internal to the library.
std::string formatPgIndexDuration(std::int64_t durationMs);

/// A rate with a decimal unit prefix, 3 significant digits and at most one
/// decimal ("1.2k").
std::string formatPgIndexRate(double perSecond);

} // namespace kv::proxy::impl
