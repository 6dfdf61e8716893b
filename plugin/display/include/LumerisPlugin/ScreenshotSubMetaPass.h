#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLMetaPass.h>

#include <string>

namespace kv {

/// One switchable step of the tiled screenshot: draws its sub-pipeline with the current context.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT ScreenshotSubMetaPass : public qz::qzOpenGLMetaPass {
public:
  explicit ScreenshotSubMetaPass(const std::string& name);
  ~ScreenshotSubMetaPass() override;
  ScreenshotSubMetaPass(const ScreenshotSubMetaPass&) = delete;
  ScreenshotSubMetaPass& operator=(const ScreenshotSubMetaPass&) = delete;


  void run() override;
};

} // namespace kv
