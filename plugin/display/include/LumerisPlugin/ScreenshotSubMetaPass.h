#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLMetaPass.h>

#include <string>

namespace kv {

/// One switchable step of the tiled screenshot: draws its sub-pipeline with the current context.
/// It declares nothing of its own: its sub-pipeline sees the screenshot
/// meta pass's variables. The screenshot meta pass enables one step at a
/// time. GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT ScreenshotSubMetaPass : public qz::qzOpenGLMetaPass {
public:
  explicit ScreenshotSubMetaPass(const std::string& name);
  ~ScreenshotSubMetaPass() override;
  ScreenshotSubMetaPass(const ScreenshotSubMetaPass&) = delete;
  ScreenshotSubMetaPass& operator=(const ScreenshotSubMetaPass&) = delete;

  void run() override;

protected:
  void declareGlobalVariableForSubPipeline(qz::qzGenericPassPipeline* pipeline,
                                           qz::qzGenericPassPipelineCompileContext* context) override;
};

} // namespace kv
