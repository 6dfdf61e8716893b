#pragma once

// The wall clock of the client cache (seconds since the Unix epoch): a seam
// the tests drive, so that recency survives a restart within one second.

#include <cstdint>

namespace ofLoader::impl {

using tCacheClock = std::int64_t (*)();

/// Null restores the system clock. Set it before caches are made.
void setCacheClock(tCacheClock clock);
std::int64_t cacheNowSeconds();

} // namespace ofLoader::impl
