#pragma once

// Whole-text number parsing under the "C" locale, shared by the string
// utilities, the variant and the enum helper. Private to qzSystem.

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::impl {

/// strtoll with automatic base (0x.., leading-0 octal), leading white space
/// and a sign; true only when the parse stops at the end of the text, so the
/// empty text reads as 0. Out-of-range values are clamped and still count.
bool ParseWholeInt64(const char* text, std::size_t length, std::int64_t& out);
inline bool ParseWholeInt64(const std::string& text, std::int64_t& out) {
  return ParseWholeInt64(text.c_str(), text.size(), out);
}

/// strtod rules (decimal, exponent, hexadecimal, inf, nan); true only when the
/// parse stops at the end of the text, so the empty text reads as 0.0.
bool ParseWholeDouble(const char* text, std::size_t length, double& out);
inline bool ParseWholeDouble(const std::string& text, double& out) {
  return ParseWholeDouble(text.c_str(), text.size(), out);
}

} // namespace qz::impl
