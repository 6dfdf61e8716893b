#pragma once

#include <cstdint>

namespace MultiPassSimplification {

/// The budgets of one simplification pass, taken from the settings by the
/// whole-scene driver and read by the job scheduler; the same record serves
/// both passes. Meanings and limits as in tSimplificationAttributes.
struct tJobLimits {
  std::uint64_t mMaxLoadedBytes = 0;
  std::uint32_t mMaxLoadedMeshes = 0;
  std::uint32_t mMaxPendingBatchFiles = 0;
  std::uint32_t mNoThreads = 0;
};

} // namespace MultiPassSimplification
