#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzProgressNotifierGroupCloser;

/// Progress and cancellation callback handed to long operations. Work is
/// reported as nested groups of weighted steps; the notifier folds them into
/// one global progress between 0 and 1. Operations poll shouldCancel.
///
/// Implementations say which threads may call them; the plain notifier is for
/// one thread, qzProgressNotifierThreadSafeProxy makes any notifier shareable.
class QZSYSTEM_EXPORT qzProgressNotifierInterface {
public:
  virtual ~qzProgressNotifierInterface();

  /// Drops every group, opens the root group and clears the cancel request.
  virtual void resetNotifier() = 0;
  virtual bool shouldCancel() const = 0;
  virtual void setInternalCancelFlag(bool value) = 0;
  /// Opens a nested group whose steps weigh as given (normalised to sum 1).
  /// A closer, when given, first ends the group it held and then holds this
  /// notifier, so that destroying it ends the new group.
  virtual void beginStepGroupWeights(const std::vector<double>& weights, double firstStepMaximum,
                                     qzProgressNotifierGroupCloser* closer) = 0;
  /// Ends the innermost group; the step of the group around it is complete.
  virtual void endStepGroup() = 0;
  virtual void changeCurrentStep(double newStepMaximum, std::uint64_t stepIndex) = 0;
  virtual void setCurrentStepMaxProgress(double maximum) = 0;
  virtual void getCurrentStepProgress(double& progress, double& maximum) = 0;
  virtual void setCurrentStepProgress(double progress) = 0;
  virtual void incrementCurrentStepProgress(double delta) = 0;
  virtual float getGlobalProgress() const = 0;

  /// A group of stepCount equally weighted steps (none when stepCount <= 0).
  void beginStepGroup(int stepCount, double firstStepMaximum,
                      qzProgressNotifierGroupCloser* closer = nullptr);
  void cancelJob() { setInternalCancelFlag(true); }
  void enableJob() { setInternalCancelFlag(false); }
};

} // namespace qz
