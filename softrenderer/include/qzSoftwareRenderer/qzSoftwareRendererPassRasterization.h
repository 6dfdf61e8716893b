#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <memory>
#include <string>

namespace sr {
class srRasterizer;
} // namespace sr

namespace qz {

/// Draws the flat scene's triangles into the draw buffer.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassRasterization : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassRasterization(const std::string& name);
  ~qzSoftwareRendererPassRasterization() override;
  void run() override;

private:
  std::unique_ptr<sr::srRasterizer> rasterizer;
};

} // namespace qz
