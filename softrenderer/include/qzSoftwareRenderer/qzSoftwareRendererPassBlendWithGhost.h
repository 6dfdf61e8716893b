#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <memory>
#include <string>

namespace sr {
class srDepthDrivenBlending;
} // namespace sr

namespace qz {

/// Blends the ghost layer over the main image, weighted by depth.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassBlendWithGhost : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassBlendWithGhost(const std::string& name);
  ~qzSoftwareRendererPassBlendWithGhost() override;
  void run() override;

private:
  std::unique_ptr<sr::srDepthDrivenBlending> blending;
};

} // namespace qz
