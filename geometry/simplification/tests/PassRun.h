#pragma once

// One simplification pass run the way the whole-scene driver runs it, and
// what its bookkeeping looks like once it has ended.

#include "qzJobScheduler.h"
#include "qzSinglePassParallelSimplification.h"
#include "tDumpedCostList.h"

#include <cstdint>

namespace passtest {

struct PassOutcome {
  unsigned result = ~0u;
  std::uint32_t batches = 0;
  std::size_t workers = 0;
  std::uint32_t memoryLeft = 0;
  std::uint32_t meshesLeft = 0;
  std::uint32_t filesLeft = 0;
  std::size_t pinned = 0;
};

inline PassOutcome runPass(qz::qzSpatial* root, const MultiPassSimplification::tJobLimits& limits,
                           const MultiPassSimplification::tPassParameters& parameters) {
  PassOutcome outcome;
  qzSinglePassParallelSimplification pass(root, limits, parameters);
  outcome.result = pass.run();
  qzJobScheduler& scheduler = pass.editScheduler();
  outcome.batches = scheduler.getBatchesQueued();
  outcome.workers = scheduler.getWorkerCount();
  outcome.memoryLeft = scheduler.editMemorySemaphore().getNoResources();
  outcome.meshesLeft = scheduler.editMeshSemaphore().getNoResources();
  outcome.filesLeft = scheduler.editBatchFileSemaphore().getNoResources();
  outcome.pinned = scheduler.editResidency().pinnedCount();
  return outcome;
}

} // namespace passtest
