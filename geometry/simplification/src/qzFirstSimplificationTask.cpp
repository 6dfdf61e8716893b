/*
 * Passes null for two arguments and the record's cost log, which the scheduler set before
 * queueing.
 */
#include "qzFirstSimplificationTask.h"

#include <qzSimplificationLib/SingleMeshSimplification.h>

std::uint32_t qzFirstSimplificationTask::simplify(const qz::qzTriMesh& mesh, qzJobScheduler::tJobMesh& record) {
  return SingleMeshSimplification::SimplifyMesh(mesh, nullptr, nullptr, record.mCostLog, mWeights, mNotifier);
}
