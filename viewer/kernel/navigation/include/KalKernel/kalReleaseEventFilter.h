#pragma once

#include <KalKernel/KalKernelExport.h>

class QEvent;

namespace kal {

/// An object told of release events that a view has filtered. Nothing in
/// the system implements or calls it; it stays for plug-ins built against
/// it.
class KALKERNEL_EXPORT kalReleaseEventFilter {
public:
  kalReleaseEventFilter() = default;
  kalReleaseEventFilter(const kalReleaseEventFilter&) {}
  kalReleaseEventFilter& operator=(const kalReleaseEventFilter&) { return *this; }
  virtual ~kalReleaseEventFilter();
  /// True when the release was handled.
  virtual bool releaseEventFiltered(QEvent* event) = 0;
};

} // namespace kal
