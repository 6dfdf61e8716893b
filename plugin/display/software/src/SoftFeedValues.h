#pragma once

#include <qzInverseKinematicsLib/qz2SATState.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kv::soft {

/// The integer part of a per-vertex value (fog, texture u) as a 32-bit
/// id: NaN and values below 1 give 0, values past 32 bits saturate.
inline std::uint32_t truncateToId(float value) {
  if (!(value >= 1.0f)) return 0;
  if (!(value < 4294967296.0f)) return 0xFFFFFFFFu;
  return std::uint32_t(value);
}

/// Membership in a bit set whose ids come from outside data: an id past
/// the set's words is in no set (the bits above the variable count are
/// always clear).
inline bool inSet(const qz2SATState& set, std::uint32_t id) {
  return (id >> 6) < set.getNoDataChunks() && set.getVar(id) != 0;
}

/// The exact number of variables of a set, which the set does not tell:
/// its words are kept aside, every variable set and counted, and the words
/// put back.
inline std::uint32_t countVariables(qz2SATState& set) {
  const std::uint32_t words = set.getNoDataChunks();
  std::vector<std::uint64_t> kept(set.getData(), set.getData() + words);
  set.clear(true);
  const std::uint32_t count = set.getNoTrueVars();
  std::copy(kept.begin(), kept.end(), set.editData());
  return count;
}

} // namespace kv::soft
