#pragma once

#include <KalKernel/KalKernelExport.h>

namespace kal {

/// A timer made by a navigation clock: it calls its callback every interval
/// (once when single-shot) while started. Destroying it stops it. Owned by
/// whoever asked for it. GUI thread.
class KALKERNEL_EXPORT kalNavigationTimer {
public:
  virtual ~kalNavigationTimer();
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;

protected:
  kalNavigationTimer() = default;
};

} // namespace kal
