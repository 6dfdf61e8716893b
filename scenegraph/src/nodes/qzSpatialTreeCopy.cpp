/*
 * Deep-copies a scene graph subtree in two phases: an explicit stack walks the source and clones
 * each spatial, then the recorded clones are put into their parents' copies. No table of earlier
 * clones is kept, so a child reached through two parents is copied twice.
 */
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatialTreeCopy.h>

#include <utility>
#include <vector>

namespace qz {

qzSpatial* CopySpatialTree(qzSpatial* root, const std::function<void(qzSpatial& copy, qzSpatial& source)>& adjust) {
  const auto copyOne = [&](qzSpatial* source) -> qzSpatial* {
    qzRttiInterface* target = nullptr;
    if (!source->Clone(target) || !target || !target->IsDerived(qzSpatial::TYPE)) {
      const qzPointer<qzRttiInterface> dropped(target);
      return nullptr;
    }
    auto* copy = static_cast<qzSpatial*>(target);
    if (adjust) adjust(*copy, *source);
    return copy;
  };

  if (!root) return nullptr;
  qzSpatial* rootCopy = copyOne(root);
  if (!rootCopy) return nullptr;
  struct tSlot {
    qzNode* parent;
    int index;
    // Keeps the clone referenced until the second phase has handed it to its parent.
    qzPointer<qzSpatial> copy;
  };
  std::vector<tSlot> slots;
  std::vector<std::pair<const qzNode*, qzNode*>> pending;
  if (root->IsDerived(qzNode::TYPE) && rootCopy->IsDerived(qzNode::TYPE))
    pending.emplace_back(static_cast<const qzNode*>(root), static_cast<qzNode*>(rootCopy));
  while (!pending.empty()) {
    const auto [source, copy] = pending.back();
    pending.pop_back();
    for (int i = 0; i < source->getNbChildren(); ++i) {
      qzSpatial* child = source->getChild(i);
      if (!child) continue;
      qzSpatial* childCopy = copyOne(child);
      // A failed clone is recorded as well, so its position in the parent's copy is set to null
      // instead of keeping whatever Clone put there.
      slots.push_back(tSlot{copy, i, childCopy});
      if (childCopy && child->IsDerived(qzNode::TYPE) && childCopy->IsDerived(qzNode::TYPE))
        pending.emplace_back(static_cast<const qzNode*>(child), static_cast<qzNode*>(childCopy));
    }
  }
  // A slot's own children were listed after it, its parent's slot before.
  for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot)
    slot->parent->replaceChildAt(slot->index, slot->copy.get());
  // No qzPointer here holds the root copy, so the caller receives a bare pointer to take over.
  return rootCopy;
}

} // namespace qz
