#pragma once

#include <cstdint>

namespace kv {

/// Where an id comes from, kept in the two high bits of every id word. The
/// values cross library boundaries inside the words, so they never change.
enum SourceName : std::uint32_t {
  /// Every id the database adapter makes for the opened build; the only
  /// source the query model builds lists of.
  BuildSource = 0,
  /// Two further sources, each with its own vector in an id list.
  SecondarySource = 1,
  TertiarySource = 2,
  /// Fits the two bits but has no vector in an id list.
  UnlistedSource = 3,
};

/// The sources that have a vector in an id list: 0, 1 and 2.
inline constexpr std::uint32_t kListedSourceCount = 3;

} // namespace kv
