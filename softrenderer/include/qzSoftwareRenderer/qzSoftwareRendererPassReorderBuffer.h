#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <memory>
#include <string>

namespace sr {
class srBufferMortonToRowMajor;
} // namespace sr

namespace qz {

/// Copies the tiled (Morton-ordered) colour buffer into row-major order for
/// the screen.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassReorderBuffer : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassReorderBuffer(const std::string& name);
  ~qzSoftwareRendererPassReorderBuffer() override;
  void run() override;

private:
  std::unique_ptr<sr::srBufferMortonToRowMajor> reorder;
};

} // namespace qz
