#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/OcclusionManagerPass.h>

#include <string>

namespace kv {

/// Ends the frame's occlusion tests after both fills: stamps them and
/// starts reading their results back for the next frame.
/// GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT OcclusionDownloadPass : public OcclusionManagerPass {
public:
  explicit OcclusionDownloadPass(const std::string& name);
  ~OcclusionDownloadPass() override;
  OcclusionDownloadPass(const OcclusionDownloadPass&) = delete;
  OcclusionDownloadPass& operator=(const OcclusionDownloadPass&) = delete;

  void run() override;
};

} // namespace kv
