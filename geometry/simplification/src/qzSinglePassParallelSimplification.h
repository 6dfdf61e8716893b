#pragma once

#include "tJobLimits.h"
#include "tPassParameters.h"

#include <cstdint>
#include <memory>

namespace qz {
class qzSpatial;
} // namespace qz

class qzJobScheduler;

/// One simplification pass over every triangle mesh under a root, on
/// max(mNoThreads, 1) workers within the limits' budgets: the first pass
/// measures each mesh's cost log, the second simplifies each mesh to its
/// collapse counts and puts the levels into the scene. The whole-scene
/// driver constructs one per pass, calls `run` once on its own thread and
/// destroys it; the root and the parameters' pointers are borrowed for that
/// time, and the scene must not change under the pass meanwhile.
class qzSinglePassParallelSimplification {
public:
  qzSinglePassParallelSimplification(qz::qzSpatial* root, const MultiPassSimplification::tJobLimits& limits,
                                     const MultiPassSimplification::tPassParameters& parameters);
  virtual ~qzSinglePassParallelSimplification();
  qzSinglePassParallelSimplification(const qzSinglePassParallelSimplification&) = delete;
  qzSinglePassParallelSimplification& operator=(const qzSinglePassParallelSimplification&) = delete;

  /// Blocks until the pass is over. The result bits of the level-of-detail
  /// assembly, RESULT_CANCELED for batch files a cancel kept from being
  /// written, and the disk writer's RESULT_DUMP_FILE_ERROR and
  /// RESULT_DUMP_MESH_ERROR.
  unsigned int run();

  /// The scheduler, for tests of the pass's bookkeeping.
  qzJobScheduler& editScheduler() { return *mScheduler; }

private:
  std::unique_ptr<qzJobScheduler> mScheduler;
};
