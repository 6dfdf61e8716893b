#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kv::client {

/// Turns the G-buffer's packed instance ids into the id image that picking reads.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT UnpackIDPass : public qz::qzOpenGLPass {
public:
  explicit UnpackIDPass(const std::string& name);
  ~UnpackIDPass() override;
  UnpackIDPass(const UnpackIDPass&) = delete;
  UnpackIDPass& operator=(const UnpackIDPass&) = delete;


  void run() override;
};

} // namespace kv::client
