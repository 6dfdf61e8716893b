#pragma once

// What the stand-in lets its tests see beyond the kit calls.

#include <cstdint>

namespace cadkit {

/// The load flags of the last LoadFile call.
std::uint32_t lastLoadFlags();

} // namespace cadkit
