#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLMetaPass.h>

#include <functional>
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
/// depth. With a content test that answers false for the frame, the
/// colour is not cleared: the sub-pipeline then draws nothing into the
/// G-buffer and reads none of it (its lighting only clears its output), and
/// the passes after this one read none of it either.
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

  /// Whether the sub-pipeline has anything to draw this frame; asked on
  /// each frame, GL thread. Empty (the default): always.
  void setContentTest(std::function<bool()> hasContent) { mHasContent = std::move(hasContent); }

  void run() override;

protected:
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

private:
  qz::FrameBufferObject* mFrameBuffer;
  qz::FBODescriptor* mGBufferDescriptor = nullptr;
  bool* mGBufferDescriptorUpdate = nullptr;
  std::function<bool()> mHasContent;
  bool mOpaque = false;
};

} // namespace kv
