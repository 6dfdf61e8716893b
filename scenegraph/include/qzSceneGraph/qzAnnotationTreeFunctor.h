#pragma once

#include <qzSceneGraph/qzAnnotationInterface.h>

#include <cstdint>
#include <vector>

namespace qz::annotation {

/// Walks annotation trees depth first: a node's start hook runs before
/// everything below it and its end hook after, children in list order.
/// Entries without a child are skipped with no hook called; the root's
/// entry is made up for the walk (anchor "abs") and flagged as root.
class QZSCENEGRAPH_EXPORT IterateOverAnnotationTreeFunctorInterface {
public:
  using tSubAnnot = qzAnnotationInterface::SubAnnot;

  virtual ~IterateOverAnnotationTreeFunctorInterface();

  void iterateOverAnnotationTree(const std::vector<qzPointer<qzAnnotationInterface>>& roots);
  void iterateOverAnnotationTree(qzAnnotationInterface* root);

protected:
  virtual void startProcessingAnnot(const tSubAnnot&, bool) {}
  virtual void endProcessingAnnot(const tSubAnnot&, bool) {}

private:
  void iterateOverAnnotationTreeImpl(const tSubAnnot& entry, bool root);
};

/// Adds 1 to the bound counter per annotation walked (roots included); the
/// counter is not reset.
class QZSCENEGRAPH_EXPORT CountAnnotationFunctor : public IterateOverAnnotationTreeFunctorInterface {
public:
  explicit CountAnnotationFunctor(std::uint32_t& counter) : mCounter(counter) {}

protected:
  void startProcessingAnnot(const tSubAnnot&, bool) override { ++mCounter; }

private:
  std::uint32_t& mCounter;
};

} // namespace qz::annotation
