#pragma once

#include <cstdint>

namespace kv::asset {

/// The clock of the history texts: seconds since 1970-01-01 UTC, the
/// system's by default. The tests drive it; not part of the library's face.
using tEpochSecondsClock = std::int64_t (*)();
tEpochSecondsClock& RevisionHistoryClock();

} // namespace kv::asset
