#pragma once

#include <KalKernel/KalKernelExport.h>

namespace kal {

/// Events that the application broadcasts to its plug-ins and listeners.
enum kalAppEvent : int {
  /// A build has been loaded completely.
  kalAppEventCompleteLoading = 0,
};

/// Receives the application's events (qzDMIApplication::notifyAppEvent).
/// GUI thread; not owned by the application.
class KALKERNEL_EXPORT kalAppEventListener {
public:
  virtual ~kalAppEventListener();
  virtual void notifyAppEvent(kalAppEvent event) = 0;

protected:
  kalAppEventListener() = default;
  kalAppEventListener(const kalAppEventListener&) = default;
  kalAppEventListener& operator=(const kalAppEventListener&) = default;
};

} // namespace kal
