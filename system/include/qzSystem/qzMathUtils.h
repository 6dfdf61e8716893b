#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <string>

namespace qz {

namespace qzMathUtils {

/// Scales value to an SI prefix and cuts it (no rounding) to three decimals:
/// 1234.5 gives 1.234 and 'k'. unit is 'T', 'G', 'M', 'k', ' ', 'm' or the
/// Latin-1 micro sign 0xB5; zero, negative values, values of at most 1e-9
/// and NaN are given unchanged with ' '.
QZSYSTEM_EXPORT void Format3Digit(float value, float& scaled, char& unit);

/// The decimal digits of value grouped by three from the right. The
/// separator is the process locale's thousands separator (one character,
/// possibly of several UTF-8 bytes) at the first call, a comma when it has
/// none, and stays the same for the life of the process.
QZSYSTEM_EXPORT std::string FormatIntegerSeparator(std::uint32_t value);

} // namespace qzMathUtils

/// False for both infinities and for NaN.
QZSYSTEM_EXPORT bool isFiniteNumber(double value);
/// False only for NaN.
QZSYSTEM_EXPORT bool isNumber(double value);

} // namespace qz
