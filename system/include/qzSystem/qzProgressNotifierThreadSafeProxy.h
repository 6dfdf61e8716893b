#pragma once

#include <qzSystem/qzProgressNotifierInterface.h>

#include <memory>

namespace qz {

class qzMutex;

/// Makes any notifier usable from several threads: every operation runs
/// under one recursive lock, except shouldCancel, which is forwarded without
/// it so that a worker can poll for cancellation while another thread holds
/// the lock. A closer given to beginStepGroupWeights holds the proxy, so that
/// ending the group later also goes through the lock.
///
/// The wrapped notifier is not owned and must outlive the proxy.
class QZSYSTEM_EXPORT qzProgressNotifierThreadSafeProxy : public qzProgressNotifierInterface {
public:
  explicit qzProgressNotifierThreadSafeProxy(qzProgressNotifierInterface* wrapped);
  ~qzProgressNotifierThreadSafeProxy() override;
  qzProgressNotifierThreadSafeProxy(const qzProgressNotifierThreadSafeProxy&) = delete;
  qzProgressNotifierThreadSafeProxy& operator=(const qzProgressNotifierThreadSafeProxy&) = delete;

  void resetNotifier() override;
  bool shouldCancel() const override;
  void setInternalCancelFlag(bool value) override;
  void beginStepGroupWeights(const std::vector<double>& weights, double firstStepMaximum,
                             qzProgressNotifierGroupCloser* closer) override;
  void endStepGroup() override;
  void changeCurrentStep(double newStepMaximum, std::uint64_t stepIndex) override;
  void setCurrentStepMaxProgress(double maximum) override;
  void getCurrentStepProgress(double& progress, double& maximum) override;
  void setCurrentStepProgress(double progress) override;
  void incrementCurrentStepProgress(double delta) override;
  float getGlobalProgress() const override;

private:
  qzProgressNotifierInterface* mWrapped;
  std::unique_ptr<qzMutex> mMutex;
};

} // namespace qz
