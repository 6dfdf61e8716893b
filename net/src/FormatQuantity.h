#pragma once

#include <string>

namespace qz::http::impl {

/// A quantity as log text with a unit prefix ("12.3k", "1.5M", "640m"):
/// `significant` digits at most, never more than `maxDecimals` decimals,
/// trailing zeros dropped. Large prefixes are k to P, small ones m to f (µ in
/// UTF-8); `binary` makes the steps powers of 1024. Internal to the library.
std::string formatQuantity(double value, int significant, int maxDecimals, bool binary,
                           bool largePrefixes, bool smallPrefixes);

} // namespace qz::http::impl
