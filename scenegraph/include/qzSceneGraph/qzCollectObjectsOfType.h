#pragma once

#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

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
  for (qzSubtreeWalk walk(spatial); (spatial = walk.next());) {
    if (notifier && notifier->shouldCancel()) return;
    if ((!options.includeIgnored && spatial->isIgnored()) ||
        (!options.includeAlwaysCulled && spatial->getCullingMode() == qzSpatial::CULL_ALWAYS)) {
      walk.skipChildren();
      continue;
    }
    if (spatial->IsDerived(T::TYPE)) options.objects.push_back(static_cast<T*>(spatial));
  }
}

} // namespace qz
