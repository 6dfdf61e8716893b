#pragma once

// The bound on the copies that DEF/USE sharing can ask for: a copy of a
// node makes one spatial per spatial below it, so nested copies multiply.
// Copies share their geometry's buffers and states; what they add is the
// spatials themselves, counted here in bytes.

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSpatial.h>

#include <cstdint>
#include <vector>

namespace qz {

/// The bytes one copy of spatial itself takes (not what is below it): a
/// node with its child slots, or a geometry sharing its source's buffers.
inline std::uint64_t vrmlCopyBytes(const qzSpatial& spatial) {
  if (!spatial.IsDerived(qzNode::TYPE)) return sizeof(qzGeometry);
  const auto& node = static_cast<const qzNode&>(spatial);
  return sizeof(qzNode) + sizeof(void*) * std::uint64_t(node.getNbChildren());
}

/// Adds the bytes a copy of spatial would make to spent; false as soon as
/// spent passes budget. Walked without recursion and stopped early, so the
/// count costs no more than the copies it allows.
inline bool vrmlSpendCopies(const qzSpatial& spatial, std::uint64_t& spent, std::uint64_t budget) {
  std::vector<const qzSpatial*> pending{&spatial};
  while (!pending.empty()) {
    const qzSpatial* current = pending.back();
    pending.pop_back();
    spent += vrmlCopyBytes(*current);
    if (spent > budget) return false;
    if (!current->IsDerived(qzNode::TYPE)) continue;
    const auto* node = static_cast<const qzNode*>(current);
    for (int i = 0; i < node->getNbChildren(); ++i)
      if (const qzSpatial* child = node->getChild(i)) pending.push_back(child);
  }
  return true;
}

} // namespace qz
