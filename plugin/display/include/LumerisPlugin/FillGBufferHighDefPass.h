#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>

#include <cstdint>
#include <string>

namespace kv {
class ScreenshotOcclusionResultsPass;
}

namespace kv::client {

/// The screenshot pipeline's high-definition fill: the library pass with cut
/// plane edges off, reporting each batch it draws to the tile's occlusion
/// results and declaring "IsRenderableOTFItems" (always true: a screenshot
/// always lights what it filled).
/// GL thread only, inside the engine's draw; the manager, the table and the
/// listener are not owned and outlive the pass; the listener may be null.
class LUMERISPLUGIN_EXPORT FillGBufferHighDefPass : public of::ofFillGBufferHighDefPass {
public:
  FillGBufferHighDefPass(const std::string& name, of::ofGeometryManager& manager, of::ofVisualStateTable& table,
                         kv::ScreenshotOcclusionResultsPass* listener);
  ~FillGBufferHighDefPass() override;
  FillGBufferHighDefPass(const FillGBufferHighDefPass&) = delete;
  FillGBufferHighDefPass& operator=(const FillGBufferHighDefPass&) = delete;

  kv::ScreenshotOcclusionResultsPass* getListener() const { return mListener; }
  bool isRenderable() const { return mRenderable; }

  void onDrawInstances(const std::uint32_t* ids, std::uint32_t count, bool loadingError) override;

protected:
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

private:
  kv::ScreenshotOcclusionResultsPass* mListener = nullptr;
  /// The storage of "IsRenderableOTFItems".
  bool mRenderable = true;
};

} // namespace kv::client
