#pragma once

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSpatial.h>

#include <qzSystem/qzProgressNotifierInterface.h>

#include <vector>

namespace qz {

/// What one typed walk collects and what it leaves out. `objects` is only
/// appended to; the pointers are not counted.
template <class T> struct CollectOptions {
  std::vector<T*>& objects;
  /// False: ignored spatials are skipped with their subtrees.
  bool includeIgnored = false;
  /// False: spatials always culled (culling mode 1) are skipped with their
  /// subtrees.
  bool includeAlwaysCulled = true;
};

/// Appends, in depth-first pre-order (a node before its descendants,
/// children by index), every spatial of the subtree whose run-time type
/// derives from T. A notifier that asks to cancel stops the walk at the
/// next spatial. Callers usually handle the root themselves and walk its
/// children.
template <class T>
void collectObjectsOfType(qzSpatial* spatial, CollectOptions<T>& options, qzProgressNotifierInterface* notifier) {
  if (notifier && notifier->shouldCancel()) return;
  if (!spatial) return;
  if (!options.includeIgnored && spatial->isIgnored()) return;
  if (!options.includeAlwaysCulled && spatial->getCullingMode() == qzSpatial::CULL_ALWAYS) return;
  if (spatial->IsDerived(T::TYPE)) options.objects.push_back(static_cast<T*>(spatial));
  if (!spatial->IsDerived(qzNode::TYPE)) return;
  const auto* node = static_cast<const qzNode*>(spatial);
  for (int i = 0; i < node->getNbChildren(); ++i)
    if (qzSpatial* child = node->getChild(i)) collectObjectsOfType(child, options, notifier);
}

} // namespace qz
