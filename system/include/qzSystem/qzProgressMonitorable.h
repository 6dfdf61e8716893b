#pragma once

#include <qzSystem/qzSystemExport.h>

namespace qz {

class qzProgressNotifierInterface;

/// Mix-in for objects that report their progress as one fraction; without a
/// notifier nothing is reported. The notifier is not owned.
class QZSYSTEM_EXPORT qzProgressMonitorable {
public:
  qzProgressMonitorable();
  virtual ~qzProgressMonitorable();

  void setProgressNotifier(qzProgressNotifierInterface* notifier) { mProgressNotifier = notifier; }
  /// Sets the current step's progress of the notifier.
  void setProgressValue(float value);
  void resetProgressValue();

protected:
  qzProgressNotifierInterface* mProgressNotifier = nullptr;
};

} // namespace qz
