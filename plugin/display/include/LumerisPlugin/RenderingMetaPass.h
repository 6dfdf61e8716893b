#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLMetaPass.h>

#include <string>

namespace qz {
class FBODescriptor;
class FrameBufferObject;
} // namespace qz

namespace kv {

/// Draws one sub-pipeline (opaque or ghost) into the frame's G-buffer and
/// publishes its lit image ("OUT_TEXTURE") as "OPAQUE_OUT_TEXTURE" or
/// "GHOST_OUT_TEXTURE" for the blend pass. Its frame buffer renders into the
/// very textures of the G-buffer: the layout is copied on the first frame
/// and whenever the G-buffer pass reports a rebuilt G-buffer; a new viewport
/// size only resizes it. The opaque pass clears colour and depth, the ghost
/// pass colour only, so the ghost geometry is tested against the opaque
/// depth.
///
/// Owns (counts) its frame buffer. GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT RenderingMetaPass : public qz::qzOpenGLMetaPass {
public:
  RenderingMetaPass(bool opaque, const std::string& name);
  ~RenderingMetaPass() override;
  RenderingMetaPass(const RenderingMetaPass&) = delete;
  RenderingMetaPass& operator=(const RenderingMetaPass&) = delete;

  bool isOpaque() const { return mOpaque; }
  qz::FrameBufferObject* getFrameBuffer() const { return mFrameBuffer; }

  void run() override;

protected:
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

private:
  qz::FrameBufferObject* mFrameBuffer;
  qz::FBODescriptor* mGBufferDescriptor = nullptr;
  bool* mGBufferDescriptorUpdate = nullptr;
  bool mOpaque = false;
};

} // namespace kv
