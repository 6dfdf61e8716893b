/*
 * Drives a progress notifier through nested step groups and checks the global value it derives.
 * Each open group divides the current step of the level outside it, so a value set on the
 * innermost step is scaled by the share of each enclosing step. Ending a group completes the step
 * it was opened in, and the tests rely on this to see full progress. The same notifier is also
 * driven through scoped closers, a forwarding holder and a console view, and cancellation is
 * polled from its own flag, an outside bool and a parent.
 */
#include <qzSystem/qzProgressMonitorable.h>
#include <qzSystem/qzProgressNotifier.h>
#include <qzSystem/qzProgressNotifierConsoleView.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Records every change the notifier reports.
class RecordingNotifier : public qz::qzProgressNotifier {
public:
  using qzProgressNotifier::qzProgressNotifier;
  std::vector<float> changes;

protected:
  void onProgressChanged(float value) override { changes.push_back(value); }
};

// The -7 start values lie outside what the tests set, so getting -7 back shows that the notifier
// wrote nothing, as happens once no step is open.
double stepProgress(qz::qzProgressNotifierInterface& n) {
  double progress = -7, maximum = -7;
  n.getCurrentStepProgress(progress, maximum);
  return progress;
}

double stepMaximum(qz::qzProgressNotifierInterface& n) {
  double progress = -7, maximum = -7;
  n.getCurrentStepProgress(progress, maximum);
  return maximum;
}

TEST(ProgressNotifier, StartsAtZeroAndFollowsTheRootStep) {
  qz::qzProgressNotifier notifier;
  EXPECT_EQ(notifier.getGlobalProgress(), 0.0f);
  notifier.setCurrentStepMaxProgress(10);
  notifier.setCurrentStepProgress(5);
  EXPECT_FLOAT_EQ(notifier.getGlobalProgress(), 0.5f);
}

// Weights 1 and 3 give step 1 the range 0.25 to 1. The inner group halves that range, and 5 of 10
// in its first half is a quarter of 0.75, so the result is 0.1875 + 0.25 = 0.4375.
TEST(ProgressNotifier, NestedWeightedGroups) {
  qz::qzProgressNotifier notifier;
  notifier.beginStepGroupWeights({1, 3}, 1, nullptr);
  notifier.changeCurrentStep(1, 1);
  notifier.beginStepGroup(2, 10, nullptr);
  notifier.setCurrentStepProgress(5);
  EXPECT_FLOAT_EQ(notifier.getGlobalProgress(), 0.25f * 0.75f + 0.25f);
  // Closing the inner group completes weighted step 1, the last one, so the global value goes to 1
  // although only a quarter of the inner work was reported.
  notifier.endStepGroup();
  EXPECT_FLOAT_EQ(notifier.getGlobalProgress(), 1.0f);
}

// Weights that sum to zero and an empty list both act like one step over the whole range. An index
// past the end selects the last step: for {1, 1, 2} index 7 gives the half starting at 0.5, whose
// middle is 0.75. Index 1 covers 0.25 to 0.5, with its middle at 0.375.
TEST(ProgressNotifier, DegenerateGroupsAndStepSelection) {
  struct Case {
    std::vector<double> weights;
    std::uint64_t index;
    float expected; // global progress at half of the selected step
  };
  const Case cases[] = {
      {{0, 0}, 0, 0.5f},     {{5}, 0, 0.5f},         {{}, 3, 0.5f},
      {{1, 1, 2}, 7, 0.75f}, {{1, 1, 2}, 1, 0.375f},
  };
  for (const Case& c : cases) {
    qz::qzProgressNotifier notifier;
    notifier.beginStepGroupWeights(c.weights, 1, nullptr);
    notifier.changeCurrentStep(2, c.index);
    notifier.setCurrentStepProgress(1);
    EXPECT_FLOAT_EQ(notifier.getGlobalProgress(), c.expected) << c.weights.size() << " weights";
  }
}

// Setting a value limits it only at the maximum, so -3 is kept, while an increment is limited at
// both ends: 10 - 30 gives 0, and -3 + 100 gives 10. A maximum of zero or below is replaced by 1.
TEST(ProgressNotifier, StepValuesAreLimited) {
  qz::qzProgressNotifier notifier;
  notifier.setCurrentStepMaxProgress(10);
  notifier.setCurrentStepProgress(20);
  EXPECT_EQ(stepProgress(notifier), 10);
  notifier.incrementCurrentStepProgress(-30);
  EXPECT_EQ(stepProgress(notifier), 0);
  notifier.setCurrentStepProgress(-3);
  EXPECT_EQ(stepProgress(notifier), -3);
  notifier.incrementCurrentStepProgress(100);
  EXPECT_EQ(stepProgress(notifier), 10);
  notifier.setCurrentStepMaxProgress(0);
  EXPECT_EQ(stepMaximum(notifier), 1);
  EXPECT_EQ(stepProgress(notifier), 0);
  notifier.changeCurrentStep(-5, 0);
  EXPECT_EQ(stepMaximum(notifier), 1);
}

// The first call ends the root level and the second finds nothing left to end. From then on step
// calls have no effect until a reset opens the root step again.
TEST(ProgressNotifier, EndingEveryGroupLeavesFullProgressAndInertSteps) {
  qz::qzProgressNotifier notifier;
  notifier.endStepGroup();
  notifier.endStepGroup();
  EXPECT_EQ(notifier.getGlobalProgress(), 1.0f);
  notifier.setCurrentStepProgress(0.2);
  notifier.incrementCurrentStepProgress(0.2);
  EXPECT_EQ(notifier.getGlobalProgress(), 1.0f);
  EXPECT_EQ(stepProgress(notifier), -7) << "outputs left untouched";
  notifier.resetNotifier();
  EXPECT_EQ(notifier.getGlobalProgress(), 0.0f);
}

// The reset of a fresh notifier is reported even though its value was already 0. After that,
// setting 0.5 twice adds one entry.
TEST(ProgressNotifier, ReportsOnlyChanges) {
  RecordingNotifier notifier;
  notifier.resetNotifier();
  EXPECT_EQ(notifier.changes, (std::vector<float>{0.0f}));
  notifier.changes.clear();
  notifier.setCurrentStepProgress(0.5);
  notifier.setCurrentStepProgress(0.5);
  // A nested group measures the enclosing step afresh from its start.
  notifier.beginStepGroup(4, 1, nullptr);
  notifier.setCurrentStepProgress(0);
  EXPECT_EQ(notifier.changes, (std::vector<float>{0.5f, 0.0f}));
}

// The bool is passed by address and read at each poll, so later changes to it show up and it has
// to live as long as the notifier. A reset clears the notifier's own request just as enableJob
// does.
TEST(ProgressNotifier, CancellationSources) {
  bool external = false;
  qz::qzProgressNotifier parent;
  qz::qzProgressNotifier notifier(&external, &parent);
  EXPECT_FALSE(notifier.shouldCancel());
  notifier.cancelJob();
  EXPECT_TRUE(notifier.shouldCancel());
  notifier.enableJob();
  EXPECT_FALSE(notifier.shouldCancel());
  notifier.cancelJob();
  notifier.resetNotifier();
  EXPECT_FALSE(notifier.shouldCancel());
  external = true;
  EXPECT_TRUE(notifier.shouldCancel());
  external = false;
  parent.cancelJob();
  EXPECT_TRUE(notifier.shouldCancel());
}

TEST(ProgressNotifier, CopiesAreIndependentAndOutliveTheOriginal) {
  auto original = std::make_unique<qz::qzProgressNotifier>();
  original->beginStepGroup(2, 4, nullptr);
  original->setCurrentStepProgress(2);
  qz::qzProgressNotifier copy(*original);
  original->endStepGroup();
  original.reset();
  EXPECT_FLOAT_EQ(copy.getGlobalProgress(), 0.25f);
  EXPECT_FALSE(copy.shouldCancel());
  copy.endStepGroup();
  EXPECT_FLOAT_EQ(copy.getGlobalProgress(), 1.0f);
}

// Half of the first of two steps is 0.25, and leaving the scope ends the group, which completes
// the root step. After forgiveNotifier(false) the closer leaves the group open, so a full first
// step counts for only 0.5.
TEST(ProgressGroupCloser, EndsItsGroupUnlessForgiven) {
  qz::qzProgressNotifier notifier;
  {
    qz::qzProgressNotifierGroupCloser closer;
    notifier.beginStepGroup(2, 1, &closer);
    notifier.setCurrentStepProgress(0.5);
    EXPECT_FLOAT_EQ(notifier.getGlobalProgress(), 0.25f);
  }
  EXPECT_EQ(notifier.getGlobalProgress(), 1.0f) << "root step complete";

  qz::qzProgressNotifier kept;
  {
    qz::qzProgressNotifierGroupCloser closer;
    kept.beginStepGroup(2, 1, &closer);
    closer.forgiveNotifier(false);
  }
  kept.setCurrentStepProgress(1);
  EXPECT_FLOAT_EQ(kept.getGlobalProgress(), 0.5f) << "inner group still open";
}

// Had the second begin left the earlier group open, releasing the closer would lead back to that
// one-step level inside the first half, and the last check would see 0.25 instead of 0.75.
TEST(ProgressGroupCloser, ReusedForConsecutiveGroupsEndsThePreviousOne) {
  qz::qzProgressNotifier notifier;
  notifier.beginStepGroup(2, 1, nullptr);
  qz::qzProgressNotifierGroupCloser closer;
  notifier.beginStepGroup(1, 1, &closer); // level 2
  notifier.beginStepGroup(1, 1, &closer); // replaces level 2
  notifier.setCurrentStepProgress(1);
  EXPECT_FLOAT_EQ(notifier.getGlobalProgress(), 0.5f);
  closer.setNotifier(nullptr);
  notifier.changeCurrentStep(1, 1);
  notifier.setCurrentStepProgress(0.5);
  EXPECT_FLOAT_EQ(notifier.getGlobalProgress(), 0.75f) << "back at the two-step level";
}

TEST(ProgressMonitorable, ForwardsToItsNotifierOnly) {
  qz::qzProgressMonitorable monitorable;
  monitorable.setProgressValue(0.5f); // no notifier: nothing happens
  monitorable.resetProgressValue();
  qz::qzProgressNotifier notifier;
  monitorable.setProgressNotifier(&notifier);
  monitorable.setProgressValue(0.25f);
  EXPECT_FLOAT_EQ(notifier.getGlobalProgress(), 0.25f);
  // Resetting through the monitorable also withdraws the pending cancellation, not just the value.
  notifier.cancelJob();
  monitorable.resetProgressValue();
  EXPECT_EQ(notifier.getGlobalProgress(), 0.0f);
  EXPECT_FALSE(notifier.shouldCancel());
}

// With 20 cells, 0.5 fills ten of them. 0.501 and 0.502 are still 50 percent and draw nothing, and
// a NaN is drawn as 0. Each bar starts with a carriage return to overwrite the last one, and the
// two trailing blanks let "0/100" cover the longer "100/100".
TEST(ProgressConsoleView, DrawsTheBarOnWholePercentChanges) {
  testing::internal::CaptureStdout();
  {
    qz::qzProgressNotifierConsoleView view(nullptr, 20);
    view.setCurrentStepProgress(0.5);
    view.setCurrentStepProgress(0.501);
    view.setCurrentStepProgress(0.502);
    view.setCurrentStepProgress(1.0);
    view.setCurrentStepProgress(std::nan(""));
    std::fflush(stdout);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "\r[                    ] 0/100  "
                     "\r[==========          ] 50/100  "
                     "\r[====================] 100/100  "
                     "\r[                    ] 0/100  ");
}

} // namespace
