#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/OcclusionTestPass.h>

#include <string>

namespace kv {

/// The occlusion manager's test of the ghost geometry, after the ghost fill.
/// GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT OcclusionGhostPass : public OcclusionTestPass {
public:
  explicit OcclusionGhostPass(const std::string& name);
  ~OcclusionGhostPass() override;
  OcclusionGhostPass(const OcclusionGhostPass&) = delete;
  OcclusionGhostPass& operator=(const OcclusionGhostPass&) = delete;
};

} // namespace kv
