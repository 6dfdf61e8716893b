#pragma once

#include <qzSystem/qzVariant.h>

#include <charconv>
#include <cstdint>
#include <string>

namespace qz::couch::impl {

/// A sequence of the change feeds ("seq", "update_seq", "last_seq"): an
/// integer, or a text that is wholly an integer. Anything else (an opaque
/// sequence of a clustered server, a real, a bool) is refused rather than
/// read as 0, which would restart a feed from the beginning.
inline bool ReadSequence(const qzVariant& value, std::int64_t& out) {
  if (value.getType() == qzVariant::INTEGER) {
    out = value.toInteger();
    return true;
  }
  if (value.getType() != qzVariant::STRING) return false;
  const std::string& text = value.getString();
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

/// The sequence as log text: the integer, else the value's text.
inline std::string SequenceText(const qzVariant& value) {
  std::int64_t sequence = 0;
  return ReadSequence(value, sequence) ? std::to_string(sequence) : value.toString();
}

} // namespace qz::couch::impl
