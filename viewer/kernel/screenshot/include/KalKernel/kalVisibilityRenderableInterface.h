#pragma once

#include <KalKernel/KalKernelExport.h>

namespace kal {

/// Something that draws the visible set of a view on request. No part of
/// the kernel implements or calls it; it is here for the plug-ins.
class KALKERNEL_EXPORT kalVisibilityRenderableInterface {
public:
  virtual ~kalVisibilityRenderableInterface();
  /// Draws what is visible; false when nothing could be drawn.
  virtual bool renderVisibleSet() = 0;

protected:
  kalVisibilityRenderableInterface() = default;
  kalVisibilityRenderableInterface(const kalVisibilityRenderableInterface&) = default;
  kalVisibilityRenderableInterface& operator=(const kalVisibilityRenderableInterface&) = default;
};

} // namespace kal
