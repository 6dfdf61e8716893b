#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLMetaPass.h>

#include <string>

namespace kv {

/// Draws one sub-pipeline (opaque or ghost) into the frame's G-buffer.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT RenderingMetaPass : public qz::qzOpenGLMetaPass {
public:
  RenderingMetaPass(bool opaque, const std::string& name);
  ~RenderingMetaPass() override;
  RenderingMetaPass(const RenderingMetaPass&) = delete;
  RenderingMetaPass& operator=(const RenderingMetaPass&) = delete;

  bool isOpaque() const { return mOpaque; }

  void run() override;

private:
  bool mOpaque = false;
};

} // namespace kv
