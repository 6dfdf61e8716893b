/*
 * Turns nested groups of weighted steps into one global progress value and tells a subclass
 * through onProgressChanged when that value changes. The groups form a stack: a new one subdivides
 * the current step of the group below it, and the step methods act on the top group. Changes to
 * the stack or to a step end in recompute, which makes the call to onProgressChanged. Cancellation
 * is separate state, gathered by shouldCancel.
 */
#include <qzSystem/qzProgressNotifier.h>

#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>

#include <algorithm>

namespace qz {

namespace {

// NaN fails the comparison too and gives 1, so recompute never divides by a zero step maximum.
double positiveOrOne(double value) { return value > 0.0 ? value : 1.0; }

} // namespace

qzProgressNotifier::qzProgressNotifier(const bool* externalCancelFlag,
                                       const qzProgressNotifierInterface* parent)
    : mExternalCancelFlag(externalCancelFlag ? externalCancelFlag : &mSpareFlag), mParent(parent) {
  // Virtual calls made during construction stay in this class, so the first report reaches the
  // empty onProgressChanged here and not a subclass's override.
  resetNotifier();
}

qzProgressNotifier::qzProgressNotifier(const qzProgressNotifier& other)
    : qzProgressNotifierInterface(other), mGroups(other.mGroups),
      mExternalCancelFlag(other.mExternalCancelFlag), mParent(other.mParent),
      mGlobalProgress(other.mGlobalProgress),
      mInternalCancelFlag(other.mInternalCancelFlag.load()) {
  // A copy of a notifier without an external flag reads its own spare flag,
  // not the one of the notifier it was copied from.
  if (other.mExternalCancelFlag == &other.mSpareFlag) mExternalCancelFlag = &mSpareFlag;
}

qzProgressNotifier::~qzProgressNotifier() = default;

void qzProgressNotifier::onProgressChanged(float) {}

void qzProgressNotifier::resetNotifier() {
  mGroups.clear();
  // A fresh group computes to 0, never to -1, so a reset is reported even when progress already
  // stood at 0.
  mGlobalProgress = -1.0f;
  beginStepGroup(1, 1.0, nullptr);
  mInternalCancelFlag = false;
  recompute();
}

bool qzProgressNotifier::shouldCancel() const {
  // A cancelled parent cancels this notifier as well, but cancelling this one leaves the parent
  // running.
  return mInternalCancelFlag || qzCancelFlag::IsRaised(mExternalCancelFlag) || (mParent && mParent->shouldCancel());
}

void qzProgressNotifier::setInternalCancelFlag(bool value) { mInternalCancelFlag = value; }

void qzProgressNotifier::beginStepGroupWeights(const std::vector<double>& weights,
                                               double firstStepMaximum,
                                               qzProgressNotifierGroupCloser* closer) {
  // The closer lets go of the group it held before the new one exists: a
  // closer reused for consecutive groups ends the previous one, not this.
  if (closer) closer->setNotifier(this);

  StepGroup group;
  double sum = 0.0;
  for (double weight : weights) sum += weight;
  // Weights become fractions of their sum, with running starts: {1, 3} gives weights 0.25 and 0.75
  // and starts 0 and 0.25. Fewer than two weights, or a sum that is not positive, makes one step
  // covering the whole range.
  if (weights.size() >= 2 && sum > 0.0) {
    double start = 0.0;
    for (double weight : weights) {
      group.weights.push_back(weight / sum);
      group.starts.push_back(start);
      start += weight / sum;
    }
  } else {
    group.weights = {1.0};
    group.starts = {0.0};
  }
  group.currentStepMaximum = positiveOrOne(firstStepMaximum);
  mGroups.push_back(std::move(group));
  recompute();
}

void qzProgressNotifier::endStepGroup() {
  if (mGroups.empty()) return;
  mGroups.pop_back();
  // While the inner group was open, its progress stood in for this step's own. The step now counts
  // as complete, even if the inner group ended early.
  if (!mGroups.empty()) mGroups.back().currentStepProgress = mGroups.back().currentStepMaximum;
  recompute();
}

void qzProgressNotifier::changeCurrentStep(double newStepMaximum, std::uint64_t stepIndex) {
  if (mGroups.empty()) return;
  StepGroup& group = mGroups.back();
  group.currentStepMaximum = positiveOrOne(newStepMaximum);
  group.currentStepProgress = 0.0;
  // A group has at least one weight, so the subtraction cannot wrap. Index 7 in a group of 3
  // selects step 2.
  group.currentStep = std::min<std::uint64_t>(stepIndex, group.weights.size() - 1);
  recompute();
}

void qzProgressNotifier::setCurrentStepMaxProgress(double maximum) {
  if (mGroups.empty()) return;
  mGroups.back().currentStepMaximum = positiveOrOne(maximum);
  mGroups.back().currentStepProgress = 0.0;
  recompute();
}

void qzProgressNotifier::getCurrentStepProgress(double& progress, double& maximum) {
  // With no open group, both outputs keep the values the caller gave them.
  if (mGroups.empty()) return;
  progress = mGroups.back().currentStepProgress;
  maximum = mGroups.back().currentStepMaximum;
}

void qzProgressNotifier::setCurrentStepProgress(double progress) {
  if (mGroups.empty()) return;
  StepGroup& group = mGroups.back();
  group.currentStepProgress = std::min(progress, group.currentStepMaximum);
  recompute();
}

void qzProgressNotifier::incrementCurrentStepProgress(double delta) {
  if (mGroups.empty()) return;
  StepGroup& group = mGroups.back();
  group.currentStepProgress =
      std::clamp(group.currentStepProgress + delta, 0.0, group.currentStepMaximum);
  recompute();
}

void qzProgressNotifier::recompute() {
  // Once the last group has ended, the work counts as finished.
  double progress = 1.0;
  if (!mGroups.empty()) {
    // The top group's step fraction is mapped outwards through each enclosing group. Progress 5 of
    // 10 at index 2 of 4 equal steps gives 0.5 * 0.25 + 0.5 = 0.625; inside the second of two
    // equal outer steps that becomes 0.625 * 0.5 + 0.5 = 0.8125.
    progress = mGroups.back().currentStepProgress / mGroups.back().currentStepMaximum;
    for (auto group = mGroups.rbegin(); group != mGroups.rend(); ++group) {
      progress = progress * group->weights[group->currentStep] + group->starts[group->currentStep];
    }
  }
  const float value = static_cast<float>(progress);
  // A NaN on either side compares unequal, so it always counts as a change.
  if (value == mGlobalProgress) return;
  mGlobalProgress = value;
  onProgressChanged(value);
}

} // namespace qz
