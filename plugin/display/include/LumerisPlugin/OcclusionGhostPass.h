#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kv {

/// Submits the occlusion tests of the ghost geometry.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT OcclusionGhostPass : public qz::qzOpenGLPass {
public:
  explicit OcclusionGhostPass(const std::string& name);
  ~OcclusionGhostPass() override;
  OcclusionGhostPass(const OcclusionGhostPass&) = delete;
  OcclusionGhostPass& operator=(const OcclusionGhostPass&) = delete;


  void run() override;
};

} // namespace kv
