/*
 * Runs a pass by starting a job scheduler thread and blocking until it has ended.
 */
#include "qzSinglePassParallelSimplification.h"

#include "qzJobScheduler.h"

qzSinglePassParallelSimplification::qzSinglePassParallelSimplification(
    qz::qzSpatial* root, const MultiPassSimplification::tJobLimits& limits,
    const MultiPassSimplification::tPassParameters& parameters)
    : mScheduler(std::make_unique<qzJobScheduler>(root, limits, parameters)) {}

qzSinglePassParallelSimplification::~qzSinglePassParallelSimplification() = default;

unsigned int qzSinglePassParallelSimplification::run() {
  mScheduler->startThread("qzJobScheduler");
  mScheduler->waitThread();
  // Read only after the join, when the scheduler thread can no longer change the bits.
  return mScheduler->getResultFlags() | mScheduler->getWriterErrorBits();
}
