#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>

#include <string>

namespace kv {
class ScreenshotOcclusionResultsPass;
}

namespace kv::client {

/// The screenshot pipeline's high-definition fill: the library pass with cut
/// plane edges off, reporting what it draws to the tile's occlusion results.
/// GL thread only, inside the engine's draw; the manager, the table and the
/// listener are not owned and outlive the pass.
class LUMERISPLUGIN_EXPORT FillGBufferHighDefPass : public of::ofFillGBufferHighDefPass {
public:
  FillGBufferHighDefPass(const std::string& name, of::ofGeometryManager& manager, of::ofVisualStateTable& table,
                         kv::ScreenshotOcclusionResultsPass* listener);
  ~FillGBufferHighDefPass() override;
  FillGBufferHighDefPass(const FillGBufferHighDefPass&) = delete;
  FillGBufferHighDefPass& operator=(const FillGBufferHighDefPass&) = delete;

  kv::ScreenshotOcclusionResultsPass* getListener() const { return mListener; }
  bool isRenderable() const { return mRenderable; }

private:
  kv::ScreenshotOcclusionResultsPass* mListener = nullptr;
  bool mRenderable = true;
};

} // namespace kv::client
