#pragma once

#include <cstdint>

namespace qz {

/// The object-stream version that writers use when nothing overrides it, and
/// the highest version that readers accept: 6.32.
inline constexpr std::uint8_t qzMajorOutputStreamVersion = 6;
inline constexpr std::uint8_t qzMinorOutputStreamVersion = 32;

} // namespace qz
