#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <qzSceneGraph/qzPointer.h>

#include <string>

namespace qz {
class FrameBufferObject;
}

namespace kv::client {

/// Turns the G-buffer's packed instance ids ("INSTANCE_ID") into the byte
/// image "UNPACKED_INSTANCE_IDS" that the picker reads back (id bytes low
/// first, alpha 0; scene items as 0) and copies the opaque depth into
/// "DEPTH_COPY". Uses no pipeline variables; without its inputs or its
/// program it draws nothing. GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT UnpackIDPass : public qz::qzOpenGLPass {
public:
  explicit UnpackIDPass(const std::string& name);
  ~UnpackIDPass() override;
  UnpackIDPass(const UnpackIDPass&) = delete;
  UnpackIDPass& operator=(const UnpackIDPass&) = delete;

  qz::FrameBufferObject* getFrameBuffer() const { return mFrameBuffer.get(); }

  void begin(bool flag) override;
  void run() override;
  void end(bool flag, bool wait, bool check) override;
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext*) override {}

private:
  qz::qzPointer<qz::FrameBufferObject> mFrameBuffer;
};

} // namespace kv::client
