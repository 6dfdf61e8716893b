#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kv {

/// Reads the occlusion results of the frame back for the manager.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT OcclusionDownloadPass : public qz::qzOpenGLPass {
public:
  explicit OcclusionDownloadPass(const std::string& name);
  ~OcclusionDownloadPass() override;
  OcclusionDownloadPass(const OcclusionDownloadPass&) = delete;
  OcclusionDownloadPass& operator=(const OcclusionDownloadPass&) = delete;


  void run() override;
};

} // namespace kv
