#pragma once

#include <qzRendering/qzHBZOcclusion.h>
#include <qzRendering/qzHBZ_AABB_Core.h>
#include <qzRendering/qzLightVisibilityPass.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzTestData.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVisibleSetProducer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzRenderableSpatial;
class qzSpatial;

/// The render pass that publishes "VisibleSet" ("qzVisibleSet*") and
/// "VisibleLights" ("qzVisibleLights") from the hierarchical depth-buffer
/// test of the depth the G-buffer left in "GBUFFER_DEPTH": one box per
/// renderable (static, or dynamic under an animated ancestor) and per
/// level-of-detail node (whose chosen child is expanded only when its box is
/// visible), one per light node. Each frame's begin applies the results of
/// the previous frame's test, and collects the scene again when its root
/// reports a structural or bound change (dirty bits 0x442).
///
/// The pass holds a reference to every box owner, light node and visible
/// renderable until it replaces them, so a node deleted from the scene
/// meanwhile is never read after it is freed. A light keeps its last flag
/// through a collection (a new light starts visible), so moving lights do
/// not go dark while results are withheld. Render thread only.
class QZRENDERING_EXPORT qzHBZOcclusionPassCoreImplementation : public qzOpenGLPass, public qzVisibleSetProducer {
public:
  explicit qzHBZOcclusionPassCoreImplementation(const std::string& name);
  ~qzHBZOcclusionPassCoreImplementation() override;

  std::string getStats() const override;
  void run() override;

  const std::vector<qzRenderableSpatial*>& getVisibleSet() const override { return mVisibleSet; }
  std::vector<qzRenderableSpatial*>& editVisibleSet() override { return mVisibleSet; }
  std::uint32_t getResourceValidationMask() const override;
  const qzVisibleLights& getVisibleLights() const { return mVisibleLights; }
  const qzTestData& getTestData() const { return mTestData; }

protected:
  void begin(bool flag) override;
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;
  /// The pool box at index, the pool growing by 20 until it fits.
  qzHBZ_AABB_Core* getAABB(unsigned index);
  void increasePool(unsigned count);

private:
  virtual void onResults(const std::uint8_t* data, int count, int stride);
  void collect();
  /// The renderables under the node's chosen child, appended to the working list.
  void expandLOD(qzSpatial* owner);
  void appendOwner(qzSpatial* owner);

  std::vector<qzRenderableSpatial*> mVisibleSet;
  std::vector<qzRenderableSpatial*> mWorkingList;
  qzVisibleLights mVisibleLights;
  std::vector<qzHBZ_AABB_Core*> mBoxPool;
  int mVisibleLightCount = 0;
  qzHBZOcclusion mTester;
  qzTestData mTestData;
  qzHBZTestData mHBZTestData;
  // What keeps the raw pointers above alive until they are replaced.
  std::vector<qzPointer<qzSpatial>> mCollected;
  std::vector<qzPointer<qzSpatial>> mVisibleHeld;
  std::vector<qzPointer<qzSpatial>> mWorkingHeld;
};

} // namespace qz
