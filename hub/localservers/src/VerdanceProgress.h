#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

/// The weighted steps of one operation of the local VAZ manager and the
/// overall percent they give: Σ (weight × step percent) / Σ weight, in
/// unsigned 64-bit arithmetic. Used by the manager's thread only; `report`
/// is called with every new overall percent.
class LUMERISHUBTRAY_EXPORT VerdanceProgress {
public:
  explicit VerdanceProgress(std::function<void(int)> report);

  /// Replaces the steps by these weights, every percent 0, and makes the
  /// first one current.
  void declareSteps(const std::vector<std::uint64_t>& weights);
  /// Makes the next step current.
  void nextStep();
  /// Adds `amount` to the current step (nothing past the last) and reports.
  void add(std::int64_t amount);
  /// Nothing declared yet: -1 as an unsigned index.
  std::uint64_t currentStep() const { return mCurrent; }

private:
  struct Step {
    std::int64_t mAccumulated = 0;
    std::uint64_t mWeight = 0;
  };
  std::function<void(int)> mReport;
  std::vector<Step> mSteps;
  std::uint64_t mCurrent = ~std::uint64_t{0};
};

} // namespace kv
