#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzLODPolicy;
class qzRenderableSpatial;

/// The interface of the passes that compute the renderables visible in a
/// frame, for the passes after them and for the background resource loader.
/// The set's pointers are not owned. Engine thread.
class QZSCENEGRAPH_EXPORT qzVisibleSetProducer {
public:
  virtual ~qzVisibleSetProducer();

  virtual const std::vector<qzRenderableSpatial*>& getVisibleSet() const = 0;
  virtual std::vector<qzRenderableSpatial*>& editVisibleSet() = 0;
  /// The union of the resource-kind bits the visible items need loaded.
  virtual std::uint32_t getResourceValidationMask() const = 0;

  /// Empties the set; its capacity stays.
  void clear();
  /// Appends the set to out, or makes out a copy of it.
  void copyVisibleSet(std::vector<qzRenderableSpatial*>& out, bool append);
  /// Every element equal to item becomes null (the set keeps its length);
  /// true when one was found.
  bool removeVisibleItem(qzRenderableSpatial* item);

  /// Not owned; the base level-of-detail policy unless set.
  void setLODPolicy(qzLODPolicy* policy) { mLODPolicy = policy; }
  qzLODPolicy* editLODPolicy() { return mLODPolicy; }

protected:
  qzVisibleSetProducer();

private:
  qzLODPolicy* mLODPolicy;
};

} // namespace qz
