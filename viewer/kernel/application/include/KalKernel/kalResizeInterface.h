#pragma once

#include <KalKernel/KalKernelExport.h>

namespace kal {

/// An object that follows the size of the 3D view. GUI thread.
class KALKERNEL_EXPORT kalResizeInterface {
public:
  virtual ~kalResizeInterface();
  virtual void onResize(int width, int height) = 0;

protected:
  kalResizeInterface() = default;
  kalResizeInterface(const kalResizeInterface&) = default;
  kalResizeInterface& operator=(const kalResizeInterface&) = default;
};

} // namespace kal
