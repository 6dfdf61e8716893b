#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzGLText/qzGLAnnotationRenderer.h>
#include <qzRendering/qzOpenGLPass.h>

#include <qzSceneGraph/qzPointer.h>

#include <string>
#include <vector>

namespace qz {
class FrameBufferObject;
class qzShader;
} // namespace qz

namespace kv {

namespace client {
/// The annotation renderer's font reader: the whole file at the UTF-8 path,
/// read through Qt so that resource paths work; false (and an empty vector)
/// when it cannot be read or is empty. The user data is not read.
LUMERISPLUGIN_EXPORT bool loadFontFileData(const std::string& path, std::vector<unsigned char>& bytes, void* user);
} // namespace client

/// Lets the GL annotation renderer draw the frame's annotations into its
/// own textures, then merges them with "OUT_TEXTURE", "DEPTH_COPY" and, with
/// ids (the main pipeline), "UNPACKED_INSTANCE_IDS", republishing the three
/// under their names, so that annotations are seen, picked and hidden like
/// geometry. A frame without annotations leaves the three as they are.
/// GL thread only, inside the engine's draw; the renderer is the display's,
/// not owned, and outlives the pass.
class LUMERISPLUGIN_EXPORT AnnotationPass : public qz::qzOpenGLPass {
public:
  AnnotationPass(const std::string& name, qz::qzGLAnnotationRenderer* renderer, bool withIds);
  ~AnnotationPass() override;
  AnnotationPass(const AnnotationPass&) = delete;
  AnnotationPass& operator=(const AnnotationPass&) = delete;

  qz::qzGLAnnotationRenderer* getRenderer() const { return mRenderer; }
  bool isWithIds() const { return mWithIds; }
  qz::FrameBufferObject* getFrameBuffer() const { return mFrameBuffer.get(); }
  /// The sources handed to the renderer: colour, ids, depth.
  const qz::AnnotationTextureSource& getColorSource() const { return mColorSource; }
  const qz::AnnotationTextureSource& getIdSource() const { return mIdSource; }
  const qz::AnnotationTextureSource& getDepthSource() const { return mDepthSource; }

  void begin(bool flag) override;
  void run() override;
  void end(bool, bool, bool) override {}
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext*) override {}

private:
  qz::qzGLAnnotationRenderer* mRenderer = nullptr;
  qz::qzPointer<qz::FrameBufferObject> mFrameBuffer;
  qz::qzShader* mProgram = nullptr;
  bool mWithIds = false;
  qz::AnnotationTextureSource mColorSource;
  qz::AnnotationTextureSource mIdSource;
  qz::AnnotationTextureSource mDepthSource;
};

} // namespace kv
