#pragma once

// Number texts of the JSON writers, free of the process locale.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qz::json {

/// Room for any text below: 99 significant digits, sign, point, zeros of a
/// fixed form and an exponent.
inline constexpr std::size_t kNumberTextCapacity = 160;

/// C's "%.99g": the exact decimal expansion of the binary value with at most
/// 99 significant digits, so that every reader that rounds correctly gets
/// the same bits back. NaN and both infinities give "null", JSON having no
/// way to say them and a finite stand-in reading back as a different value.
template <class Real> std::size_t FormatJsonReal(Real value, char* text) {
  if (!std::isfinite(value)) {
    text[0] = 'n', text[1] = 'u', text[2] = 'l', text[3] = 'l';
    return 4;
  }
  const std::to_chars_result written =
      std::to_chars(text, text + kNumberTextCapacity, value, std::chars_format::general, 99);
  return static_cast<std::size_t>(written.ptr - text);
}

template <class Integer> std::size_t FormatJsonInteger(Integer value, char* text) {
  return static_cast<std::size_t>(std::to_chars(text, text + kNumberTextCapacity, value).ptr -
                                  text);
}

} // namespace qz::json
