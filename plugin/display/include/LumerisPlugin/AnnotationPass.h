#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace qz {
class qzAnnotationRendererInterface;
}

namespace kv {

/// Draws the annotations of the GL annotation renderer over the frame, with their ids when asked.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT AnnotationPass : public qz::qzOpenGLPass {
public:
  AnnotationPass(const std::string& name, qz::qzAnnotationRendererInterface* renderer, bool withIds);
  ~AnnotationPass() override;
  AnnotationPass(const AnnotationPass&) = delete;
  AnnotationPass& operator=(const AnnotationPass&) = delete;

  qz::qzAnnotationRendererInterface* getRenderer() const { return mRenderer; }
  bool isWithIds() const { return mWithIds; }

  void run() override;

private:
  qz::qzAnnotationRendererInterface* mRenderer = nullptr;
  bool mWithIds = false;
};

} // namespace kv
