#pragma once

#include <qzSystem/qzProgressNotifierInterface.h>

#include <atomic>
#include <list>

namespace qz {

/// The standard notifier: folds nested weighted step groups into one global
/// progress and tells subclasses through onProgressChanged when it moves.
/// Cancellation is requested through its own flag, an external flag or a
/// parent notifier.
///
/// Not synchronised: use it from one thread, or through
/// qzProgressNotifierThreadSafeProxy; only cancelJob/enableJob and
/// shouldCancel may run from any thread. The external flag and the parent are
/// not owned and must outlive the notifier. The external flag is read as
/// qzCancelFlag::IsRaised reads it: a qzCancelFlag's may be raised any time.
class QZSYSTEM_EXPORT qzProgressNotifier : public qzProgressNotifierInterface {
public:
  explicit qzProgressNotifier(const bool* externalCancelFlag = nullptr,
                              const qzProgressNotifierInterface* parent = nullptr);
  /// Copies the groups; the flag and parent pointers are copied as they are.
  qzProgressNotifier(const qzProgressNotifier& other);
  qzProgressNotifier& operator=(const qzProgressNotifier&) = delete;
  ~qzProgressNotifier() override;

  void resetNotifier() override;
  bool shouldCancel() const override;
  void setInternalCancelFlag(bool value) override;
  void beginStepGroupWeights(const std::vector<double>& weights, double firstStepMaximum,
                             qzProgressNotifierGroupCloser* closer) override;
  void endStepGroup() override;
  /// Selects a step (clamped to the last one) and restarts it at 0.
  void changeCurrentStep(double newStepMaximum, std::uint64_t stepIndex) override;
  void setCurrentStepMaxProgress(double maximum) override;
  void getCurrentStepProgress(double& progress, double& maximum) override;
  /// Limited to the step's maximum; a negative value is kept as it is.
  void setCurrentStepProgress(double progress) override;
  /// Limited to 0 .. the step's maximum.
  void incrementCurrentStepProgress(double delta) override;
  float getGlobalProgress() const override { return mGlobalProgress; }

protected:
  /// Called with the new global progress each time it changes.
  virtual void onProgressChanged(float globalProgress);

private:
  struct StepGroup {
    std::vector<double> weights;
    std::vector<double> starts;
    std::uint64_t currentStep = 0;
    double currentStepMaximum = 1.0;
    double currentStepProgress = 0.0;
  };

  void recompute();

  std::list<StepGroup> mGroups;
  const bool* mExternalCancelFlag;
  const qzProgressNotifierInterface* mParent;
  float mGlobalProgress = 0.0f;
  // Polled by workers through shouldCancel while another thread cancels.
  std::atomic<bool> mInternalCancelFlag{false};
  bool mSpareFlag = false;
};

} // namespace qz
