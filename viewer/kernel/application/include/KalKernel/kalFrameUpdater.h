#pragma once

#include <KalKernel/KalKernelExport.h>

namespace kal {

/// The per-frame callback through which the work of other threads reaches
/// the GUI thread: the application calls `onFrameUpdate` once per frame
/// tick (qzDMIApplication::onFrameUpdate) and `cancelTreatment` when the user
/// cancels. GUI thread; the application never owns an updater.
class KALKERNEL_EXPORT kalFrameUpdater {
public:
  virtual ~kalFrameUpdater();
  virtual void onFrameUpdate() = 0;
  virtual void cancelTreatment() = 0;

protected:
  kalFrameUpdater() = default;
  kalFrameUpdater(const kalFrameUpdater&) = default;
  kalFrameUpdater& operator=(const kalFrameUpdater&) = default;
};

} // namespace kal
