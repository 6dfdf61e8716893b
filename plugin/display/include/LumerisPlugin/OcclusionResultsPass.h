#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/OcclusionManagerPass.h>

#include <string>

namespace kv {

/// Takes the occlusion results of the previous frame into the manager
/// before anything is drawn, and publishes the manager's lights to the
/// pipeline as "VisibleLights" ("qzVisibleLights").
/// GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT OcclusionResultsPass : public OcclusionManagerPass {
public:
  explicit OcclusionResultsPass(const std::string& name);
  ~OcclusionResultsPass() override;
  OcclusionResultsPass(const OcclusionResultsPass&) = delete;
  OcclusionResultsPass& operator=(const OcclusionResultsPass&) = delete;

  void run() override;

protected:
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;
};

} // namespace kv
