#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/GBufferFormat.h>

#include <string>

namespace kv {

/// Creates the frame's G-buffer in the given format, cleared when asked.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT CreateGBufferPass : public qz::qzOpenGLPass {
public:
  explicit CreateGBufferPass(const std::string& name);
  ~CreateGBufferPass() override;
  CreateGBufferPass(const CreateGBufferPass&) = delete;
  CreateGBufferPass& operator=(const CreateGBufferPass&) = delete;

  void setFormat(const qz::GBufferFormat& format) { mFormat = format; }
  const qz::GBufferFormat& getFormat() const { return mFormat; }
  void setClear(bool clear) { mClear = clear; }
  bool isClear() const { return mClear; }

  void run() override;

private:
  qz::GBufferFormat mFormat;
  bool mClear = false;
};

} // namespace kv
