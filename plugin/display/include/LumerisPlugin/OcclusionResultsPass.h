#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kv {

/// Publishes the occlusion manager's results to the frame before the G-buffer is filled.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT OcclusionResultsPass : public qz::qzOpenGLPass {
public:
  explicit OcclusionResultsPass(const std::string& name);
  ~OcclusionResultsPass() override;
  OcclusionResultsPass(const OcclusionResultsPass&) = delete;
  OcclusionResultsPass& operator=(const OcclusionResultsPass&) = delete;


  void run() override;
};

} // namespace kv
