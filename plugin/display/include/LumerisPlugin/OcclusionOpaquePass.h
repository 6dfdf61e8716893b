#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kv {

/// Submits the occlusion tests of the opaque geometry.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT OcclusionOpaquePass : public qz::qzOpenGLPass {
public:
  explicit OcclusionOpaquePass(const std::string& name);
  ~OcclusionOpaquePass() override;
  OcclusionOpaquePass(const OcclusionOpaquePass&) = delete;
  OcclusionOpaquePass& operator=(const OcclusionOpaquePass&) = delete;


  void run() override;
};

} // namespace kv
