#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kv {

class OcclusionManager;

/// The base of the passes that drive the occlusion manager: it resolves the
/// pipeline's global "OcclusionManager" ("kvOcclusionManager"), not owned.
/// GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT OcclusionManagerPass : public qz::qzOpenGLPass {
public:
  explicit OcclusionManagerPass(const std::string& name);
  ~OcclusionManagerPass() override;
  OcclusionManagerPass(const OcclusionManagerPass&) = delete;
  OcclusionManagerPass& operator=(const OcclusionManagerPass&) = delete;

  /// Null until the pipeline is compiled.
  OcclusionManager* getOcclusionManager() const { return mManager; }

protected:
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

  OcclusionManager* mManager = nullptr;
};

} // namespace kv
