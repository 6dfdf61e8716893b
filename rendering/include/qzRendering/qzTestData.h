#pragma once

#include <qzRendering/qzHBZ_AABB.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzLightNode;

/// The caller's lists of boxes and light nodes to test, with change flags
/// that the edit accessors raise and only markChangesAsConsumed clears.
/// Owns the vectors, not the boxes or the nodes. Render thread only.
class QZRENDERING_EXPORT qzTestData {
public:
  qzTestData();
  ~qzTestData();

  std::vector<qzHBZ_AABB*>& editStaticBoxes(bool markChanged);
  std::vector<qzHBZ_AABB*>& editDynamicBoxes(bool markChanged);
  std::vector<qzLightNode*>& editAllLightNodes(bool markChanged);
  const std::vector<qzHBZ_AABB*>& getStaticBoxes() const { return mStaticBoxes; }
  const std::vector<qzHBZ_AABB*>& getDynamicBoxes() const { return mDynamicBoxes; }
  const std::vector<qzLightNode*>& getAllLightNodes() const { return mLightNodes; }
  std::uint32_t getMaxTotalItems() const {
    return std::uint32_t(mStaticBoxes.size() + mDynamicBoxes.size() + mLightNodes.size());
  }

  bool hasStaticBoxesChanged() const { return mStaticChanged; }
  bool hasDynamicBoxesChanged() const { return mDynamicChanged; }
  bool hasLightNodesChanged() const { return mLightsChanged; }
  void markChangesAsConsumed() { mStaticChanged = mDynamicChanged = mLightsChanged = false; }

private:
  std::vector<qzHBZ_AABB*> mStaticBoxes;
  std::vector<qzHBZ_AABB*> mDynamicBoxes;
  std::vector<qzLightNode*> mLightNodes;
  bool mStaticChanged = false;
  bool mDynamicChanged = false;
  bool mLightsChanged = false;
};

} // namespace qz
