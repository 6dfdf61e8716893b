#pragma once

#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzVisibleSetProducer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

/// Publishes "VisibleSet" ("qzVisibleSet*") by frustum culling alone, for
/// pipelines without an occlusion test: the set is computed again only when
/// the scene root reports a change (dirty bits 0x45), else the last one
/// stays. Render thread only.
class QZRENDERING_EXPORT qzClassicOcclusionPass : public qzOpenGLPass, public qzVisibleSetProducer {
public:
  explicit qzClassicOcclusionPass(const std::string& name);
  ~qzClassicOcclusionPass() override;

  std::string getStats() const override;
  void run() override;
  const std::vector<qzRenderableSpatial*>& getVisibleSet() const override { return mCuller.GetVisibleSet(); }
  std::vector<qzRenderableSpatial*>& editVisibleSet() override { return *mCuller.GetVisibleSetPtr(); }
  std::uint32_t getResourceValidationMask() const override;

protected:
  void begin(bool) override {}
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

private:
  qzCuller mCuller;
};

} // namespace qz
