/*
 * Walks annotation trees depth first: each annotation gets startProcessingAnnot, then its
 * sub-annotations are visited in list order, then it gets endProcessingAnnot.
 */
#include <qzSceneGraph/qzAnnotationTreeFunctor.h>

namespace qz::annotation {

IterateOverAnnotationTreeFunctorInterface::~IterateOverAnnotationTreeFunctorInterface() = default;

void IterateOverAnnotationTreeFunctorInterface::iterateOverAnnotationTree(
    const std::vector<qzPointer<qzAnnotationInterface>>& roots) {
  for (const auto& root : roots) iterateOverAnnotationTree(root.get());
}

void IterateOverAnnotationTreeFunctorInterface::iterateOverAnnotationTree(qzAnnotationInterface* root) {
  if (!root) return;
  // The root has no parent to supply its entry, so one is made here with the absolute anchor.
  tSubAnnot entry;
  entry.mAnnot = root;
  entry.mAnchor = qzAnnotationInterface::ANCHOR_ABS;
  iterateOverAnnotationTreeImpl(entry, true);
}

void IterateOverAnnotationTreeFunctorInterface::iterateOverAnnotationTreeImpl(const tSubAnnot& entry, bool root) {
  // A null child gets neither call, so starts and ends stay paired.
  if (!entry.mAnnot) return;
  startProcessingAnnot(entry, root);
  for (const tSubAnnot& child : entry.mAnnot->getSubAnnots()) iterateOverAnnotationTreeImpl(child, false);
  endProcessingAnnot(entry, root);
}

} // namespace qz::annotation
