#pragma once

// The bound on copies that DEF/USE sharing can ask for: a copy of a node
// makes one spatial per spatial below it, so nested copies multiply.

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSpatial.h>

#include <cstdint>
#include <vector>

namespace qz {

/// Adds the spatials a copy of spatial would make to spent; false as soon
/// as spent passes budget. Walked without recursion and stopped early, so
/// the count costs no more than the copies it allows.
inline bool vrmlSpendCopies(const qzSpatial& spatial, std::uint64_t& spent, std::uint64_t budget) {
  std::vector<const qzSpatial*> pending{&spatial};
  while (!pending.empty()) {
    const qzSpatial* current = pending.back();
    pending.pop_back();
    if (++spent > budget) return false;
    if (!current->IsDerived(qzNode::TYPE)) continue;
    const auto* node = static_cast<const qzNode*>(current);
    for (int i = 0; i < node->getNbChildren(); ++i)
      if (const qzSpatial* child = node->getChild(i)) pending.push_back(child);
  }
  return true;
}

} // namespace qz
