/*
 * Hooks gizmo collection into the 2D primitives pass: initialization registers the analyse
 * function and termination removes it, both governed by one shared counter. When called, the
 * function refills the pass's batch from the gizmo nodes below a root.
 */
#include <qz3DManipulation/qz3DManipulationInit.h>
#include <qz3DManipulation/qzGizmoNode.h>

#include "qzGizmoAnalyse.h"

#include <qzRendering/qz2DPrimitivesPass.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSystem/qzLibInitCounter.h>

namespace qz {
namespace {

// A function-local static is built on first use, so it is ready whenever the first caller arrives.
impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("3dmanip", true);
  return sCounter;
}

void collectUnder(qzSpatial* root, std::vector<qzPointer<qzGeometry>>& batch) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();)
    if (spatial->GetType().IsDerived(qzGizmoNode::TYPE))
      static_cast<qzGizmoNode*>(spatial)->getChildrenQzGeometries(batch);
}

} // namespace

void collectGizmoGeometries(qz2DPrimitivesPass* pass, qzSpatial* root) {
  if (!pass) return;
  std::vector<qzPointer<qzGeometry>>& batch = pass->editGeometryRenderBatch();
  // Clearing comes before the root test, so a null root leaves an empty batch and not the previous
  // contents.
  batch.clear();
  if (root) collectUnder(root, batch);
}

void initialize3DManipulationLibrary() {
  if (counter().incrementInitCounter()) qz2DPrimitivesPass::RegisterAnalyseFunction(&collectGizmoGeometries);
}

void terminate3DManipulationLibrary() {
  if (counter().decrementInitCounter()) qz2DPrimitivesPass::UnregisterAnalyseFunction(&collectGizmoGeometries);
}

} // namespace qz
