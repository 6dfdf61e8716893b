#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kv {
class OcclusionManager;
}

namespace kv {

/// Publishes the occlusion manager's visible lights as "VisibleLights"
/// (type "qzVisibleLights") to the lighting steps of a screenshot; it draws
/// nothing. The manager is not owned and outlives the pass. GL thread only.
class LUMERISPLUGIN_EXPORT ScreenshotVisibleLightsPass : public qz::qzOpenGLPass {
public:
  ScreenshotVisibleLightsPass(const std::string& name, kv::OcclusionManager* occlusion);
  ~ScreenshotVisibleLightsPass() override;
  ScreenshotVisibleLightsPass(const ScreenshotVisibleLightsPass&) = delete;
  ScreenshotVisibleLightsPass& operator=(const ScreenshotVisibleLightsPass&) = delete;

  kv::OcclusionManager* getOcclusionManager() const { return mOcclusion; }

  void run() override;

protected:
  void begin(bool flag) override;
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

private:
  kv::OcclusionManager* mOcclusion = nullptr;
};

} // namespace kv
