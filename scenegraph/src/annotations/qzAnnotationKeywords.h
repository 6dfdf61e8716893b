#pragma once

// The keyword tables of the annotations' variant form and the small helpers
// their readers and writers share.

#include <qzSystem/qzVariantMapImpl.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::annotation_detail {

inline constexpr const char* kFrameShapes[] = {
    "noframe", "rectangle", "square", "diamond", "triangle", "flagright", "flagleft", "flagboth",
    "parallelogram", "hexagon", "pentagon", "circle", "oblong", "oblongleft", "oblongright"};
inline constexpr const char* kAnchors[] = {"abs", "bl", "bc", "br", "tl", "tc", "tr",
                                           "lb",  "lc", "lt", "rb", "rc", "rt"};
inline constexpr const char* kHeads[] = {"none", "square", "circle", "arrow", "plus", "cross", "triangle"};
inline constexpr const char* kArrows[] = {"inin", "outout", "inout", "outin"};

/// The index of the keyword (compared exactly), or fallback.
template <std::size_t N> int keywordIndex(const char* const (&table)[N], const std::string& word, int fallback) {
  for (std::size_t i = 0; i < N; ++i)
    if (word == table[i]) return int(i);
  return fallback;
}

/// The keyword of value, or table[0] outside 1..N-1.
template <std::size_t N> const char* keywordOf(const char* const (&table)[N], int value) {
  return value >= 1 && value < int(N) ? table[value] : table[0];
}

inline const qzVariant* findValue(const qzVariant::qzVariantMapImpl& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

/// The value as a string, empty when the key is absent.
inline std::string stringValue(const qzVariant::qzVariantMapImpl& map, const std::string& key) {
  const qzVariant* value = findValue(map, key);
  return value ? value->toString() : std::string();
}

inline bool boolValue(const qzVariant::qzVariantMapImpl& map, const std::string& key) {
  const qzVariant* value = findValue(map, key);
  return value && value->toBool();
}

} // namespace qz::annotation_detail
