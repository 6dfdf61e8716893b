#pragma once

// A progress notifier for the mesh-processing tests: the real notifier,
// keeping the progress values and resets it was given.

#include <qzSystem/qzProgressNotifier.h>

#include <vector>

namespace meshtest {

class ProgressLog : public qz::qzProgressNotifier {
public:
  void setCurrentStepProgress(double progress) override {
    values.push_back(progress);
    qz::qzProgressNotifier::setCurrentStepProgress(progress);
  }
  void resetNotifier() override {
    ++resets;
    qz::qzProgressNotifier::resetNotifier();
  }
  std::vector<double> values;
  int resets = 0;
};

} // namespace meshtest
