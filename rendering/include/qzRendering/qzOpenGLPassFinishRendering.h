#pragma once

#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <string>

namespace qz {

/// The last pass of a pipeline: draws the named texture "OUT_TEXTURE" over
/// the viewport of the current (screen) framebuffer with the "FinalPass"
/// shader. Reads the optional "GBufferisTransparentItems" ("bool"), which
/// does not change what it draws. Draws nothing when the shader or the
/// texture is missing. GL thread only.
class QZRENDERING_EXPORT qzOpenGLPassFinishRendering : public qzOpenGLPass {
public:
  explicit qzOpenGLPassFinishRendering(const std::string& name);
  ~qzOpenGLPassFinishRendering() override;

  void run() override;

protected:
  void begin(bool flag) override;
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

private:
  bool* mTransparentItems;
  bool mOwnTransparentItems = false;
};

} // namespace qz
