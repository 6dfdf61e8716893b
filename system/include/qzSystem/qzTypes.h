#pragma once

#include <cstdint>

/// The system's name for an unsigned 32-bit count or bit set. It is global,
/// and spelt this way in Qt signal and property declarations, so that their
/// normalised signatures read "qzUInt32" whoever declares them.
using qzUInt32 = std::uint32_t;
