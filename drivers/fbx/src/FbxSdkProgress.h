#pragma once

// The SDK's progress callbacks report the percentage done; the notifier
// counts steps. Imports and exports turn one into the other the same way.

#include <qzSystem/qzProgressNotifierInterface.h>

namespace qz {

/// Adds the percentage's growth since last to the notifier's step and keeps
/// it in last; false when the notifier wants to cancel. True without a
/// notifier.
inline bool ForwardSdkProgress(qzProgressNotifierInterface* notifier, float& last, float percentage) {
  if (!notifier) return true;
  notifier->incrementCurrentStepProgress(double(percentage - last));
  last = percentage;
  return !notifier->shouldCancel();
}

} // namespace qz
