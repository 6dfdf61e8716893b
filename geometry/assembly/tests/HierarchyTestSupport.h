#pragma once

// Reading a disassembly hierarchy in the assembly tests.

#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>

#include <cstdint>
#include <vector>

namespace assemblytest {

/// The group ids of a node, in ordered-index order.
inline std::vector<std::uint32_t> groupsOf(const qzDisassemblyHierarchy& h, std::uint32_t node) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t k = 0; k < h.getNode(node).mNoGroups; ++k)
    ids.push_back(h.getGroupIdFromOrderedIndex(h.getNode(node).mFirstOrderedIndex + k));
  return ids;
}

} // namespace assemblytest
