#pragma once

// The hub's harnesses read network replies and user files, which can stop
// anywhere: each input runs whole and cut at every length (a stride
// through the longer ones). The first byte picks what reads it, the rest is
// the text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace hubfuzz {

/// Calls read(selector, text) for the cuts of the text and the whole;
/// inputs longer than maxSize are skipped. Short texts (up to
/// everyCutUpTo) are cut at every length, longer ones at `cuts` lengths.
template <class Read>
void ForEveryCut(const std::uint8_t* data, std::size_t size, std::size_t maxSize, std::size_t everyCutUpTo,
                 std::size_t cuts, Read read) {
  if (size == 0 || size > maxSize) return;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t step = text.size() <= everyCutUpTo ? 1 : text.size() / cuts;
  for (std::size_t length = 0; length < text.size(); length += step) read(data[0], text.substr(0, length));
  read(data[0], text);
}

} // namespace hubfuzz
