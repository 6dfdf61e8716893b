#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPassCreateGBuffer.h>

#include <string>

namespace kv {

/// Creates the frame's G-buffer in the given format (the library pass) and
/// follows the screenshot's "NewTile" flag when a tiled screenshot runs: the
/// G-buffer is then cleared only on frames that start a new tile. Without
/// that variable the clear flag set at assembly stays in force.
/// GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT CreateGBufferPass : public qz::qzOpenGLPassCreateGBuffer {
public:
  explicit CreateGBufferPass(const std::string& name);
  ~CreateGBufferPass() override;
  CreateGBufferPass(const CreateGBufferPass&) = delete;
  CreateGBufferPass& operator=(const CreateGBufferPass&) = delete;

  /// Null outside a tiled screenshot.
  const bool* getNewTile() const { return mNewTile; }

  void run() override;

protected:
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

private:
  bool* mNewTile = nullptr;
};

} // namespace kv
