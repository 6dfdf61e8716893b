#pragma once

#include <qzCommonAddOns/qzGenericBVH.h>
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

/// The root of a filtered copy after its walk returned `kept` (-1 for
/// nothing kept): unchanged for 0, a leaf of no primitive for -1, else the
/// kept node's words (an inner node's without axis and split bits). Returns
/// the kept node, null when there is none other than the root.
inline const qzGNode* settleFilteredRoot(qzGenericBVH& copy, std::int64_t kept) {
  qzGNode& root = copy.getNode(0);
  if (kept == 0) return nullptr;
  if (kept < 0) {
    root.setLeaf(0, 0);
    return nullptr;
  }
  const qzGNode& node = copy.getNode(std::uint32_t(kept));
  root.word0 = node.isLeaf() ? node.word0 : node.word0 & qzGNode::sLeftMask;
  root.word1 = node.isLeaf() ? node.word1 : node.word1 & qzGNode::sRightMask;
  return &node;
}

} // namespace kv::soft
