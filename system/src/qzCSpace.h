#pragma once

namespace qz::impl {

/// The blanks of the "C" locale's isspace (blank, TAB, LF, VT, FF, CR),
/// whatever locale the process runs in: text formats trim exactly these.
constexpr bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace qz::impl
