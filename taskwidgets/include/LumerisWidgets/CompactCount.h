#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QString>

#include <cstdint>

namespace kv::client {

/// The short text of a count shown by the object group rows and the filter
/// strip: at most three significant digits, one decimal only below 100,
/// trailing zeros dropped, and the suffix k, M, G, T or P for each power
/// of a thousand (1234 -> "1.2k", 123456 -> "123k", 2000000 -> "2M").
/// Halves round down (1050 -> "1k", 1051 -> "1.1k"); rounding may reach
/// the next power without changing the suffix (999999 -> "1000k"). Digits
/// and point are the C locale's. Any thread.
LUMERISWIDGETS_EXPORT QString formatCompactCount(std::uint64_t count);

} // namespace kv::client
