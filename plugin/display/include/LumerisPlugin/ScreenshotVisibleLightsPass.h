#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kv {
class OcclusionManager;
}

namespace kv {

/// Publishes the lights that the occlusion manager found visible in the tile.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT ScreenshotVisibleLightsPass : public qz::qzOpenGLPass {
public:
  ScreenshotVisibleLightsPass(const std::string& name, kv::OcclusionManager* occlusion);
  ~ScreenshotVisibleLightsPass() override;
  ScreenshotVisibleLightsPass(const ScreenshotVisibleLightsPass&) = delete;
  ScreenshotVisibleLightsPass& operator=(const ScreenshotVisibleLightsPass&) = delete;

  kv::OcclusionManager* getOcclusionManager() const { return mOcclusion; }

  void run() override;

private:
  kv::OcclusionManager* mOcclusion = nullptr;
};

} // namespace kv
