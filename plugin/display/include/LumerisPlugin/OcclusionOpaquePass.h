#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/OcclusionTestPass.h>

#include <string>

namespace kv {

/// The occlusion manager's test of the opaque geometry, after the opaque fill.
/// GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT OcclusionOpaquePass : public OcclusionTestPass {
public:
  explicit OcclusionOpaquePass(const std::string& name);
  ~OcclusionOpaquePass() override;
  OcclusionOpaquePass(const OcclusionOpaquePass&) = delete;
  OcclusionOpaquePass& operator=(const OcclusionOpaquePass&) = delete;
};

} // namespace kv
