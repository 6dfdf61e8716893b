#include "VerdanceProgress.h"

#include <utility>

namespace kv {

VerdanceProgress::VerdanceProgress(std::function<void(int)> report) : mReport(std::move(report)) {}

void VerdanceProgress::declareSteps(const std::vector<std::uint64_t>& weights) {
  mSteps.clear();
  for (const std::uint64_t weight : weights) mSteps.push_back(Step{0, weight});
  mCurrent = 0;
}

void VerdanceProgress::nextStep() { ++mCurrent; }

void VerdanceProgress::add(std::int64_t amount) {
  if (mCurrent < mSteps.size()) mSteps[mCurrent].mAccumulated += amount;
  std::uint64_t weighted = 0;
  std::uint64_t total = 0;
  for (const Step& step : mSteps) {
    weighted += step.mWeight * static_cast<std::uint64_t>(step.mAccumulated);
    total += step.mWeight;
  }
  if (mReport) mReport(total == 0 ? 0 : static_cast<int>(weighted / total));
}

} // namespace kv
