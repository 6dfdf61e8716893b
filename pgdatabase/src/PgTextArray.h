#pragma once

// The text form of a one-dimensional array ("{1,2}", "{\"a b\",c}"), as a
// generic (text) query receives it.

#include <cstddef>
#include <string>

#include <strings.h>

namespace qz::pg::impl {

/// Calls `element(data, length)` for each element in order; false (after
/// some calls) for NULL elements, nested arrays, bounds decorations
/// ("[0:1]={...}"), unbalanced quotes or any other malformed text, and when
/// `element` answers false.
template <class Element> bool ForEachTextArrayElement(const char* text, std::size_t length,
                                                      Element&& element) {
  if (length < 2 || text[0] != '{' || text[length - 1] != '}') return false;
  std::size_t at = 1;
  const std::size_t end = length - 1;
  if (at == end) return true;
  std::string unquoted;
  while (true) {
    if (at >= end) return false; // an empty element ("{1,}")
    if (text[at] == '"') {
      unquoted.clear();
      ++at;
      while (at < end && text[at] != '"') {
        if (text[at] == '\\') {
          if (++at >= end) return false;
        }
        unquoted += text[at++];
      }
      if (at >= end) return false;
      ++at; // closing quote
      if (!element(unquoted.data(), unquoted.size())) return false;
    } else {
      const std::size_t start = at;
      while (at < end && text[at] != ',') {
        const char c = text[at];
        if (c == '{' || c == '}' || c == '"' || c == '\\') return false;
        ++at;
      }
      const std::size_t size = at - start;
      if (size == 0) return false;
      if (size == 4 && strncasecmp(text + start, "NULL", 4) == 0) return false;
      if (!element(text + start, size)) return false;
    }
    if (at == end) return true;
    if (text[at] != ',') return false;
    ++at;
  }
}

} // namespace qz::pg::impl
