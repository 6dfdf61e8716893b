#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <string>

namespace qz {

/// Exchanges the main and ghost layers' depth, colour, tile hierarchies and
/// flat scenes (pointers only).
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassSwapGhostBuffers : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassSwapGhostBuffers(const std::string& name);
  ~qzSoftwareRendererPassSwapGhostBuffers() override;
  void run() override;
};

} // namespace qz
