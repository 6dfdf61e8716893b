#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

/// The clock of the per-frame finalize budget. The default reads the
/// monotonic clock; tests install one they drive.
class QZSCENEGRAPH_EXPORT qzRC_FinalizeClock {
public:
  virtual ~qzRC_FinalizeClock();
  /// Milliseconds since any fixed origin; never decreasing.
  virtual double nowMs() = 0;
};

} // namespace qz
