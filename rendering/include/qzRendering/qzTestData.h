#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzLightNode;

/// A world-space box tested for visibility. A default box lies far outside
/// every frustum (centre 1.7014117e38 on each axis, extent 0).
class QZRENDERING_EXPORT qzHBZ_AABB {
public:
  qzHBZ_AABB();
  qzHBZ_AABB(const qzHBZ_AABB&) = default;
  qzHBZ_AABB& operator=(const qzHBZ_AABB&) = default;
  virtual ~qzHBZ_AABB();

  /// True when the box was refreshed since the last call; the base box
  /// never moves.
  virtual bool hasMoved();

  Wm4::Vector3<float> mCentre;
  Wm4::Vector3<float> mExtent;
};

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
