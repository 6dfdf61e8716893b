#pragma once

#include "qzJobScheduler.h"

#include <qzSystem/qzRunnable.h>

#include <cstdint>

namespace qz {
class qzProgressNotifierInterface;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

/// The work of a pass on one job, on a worker: the meshes of the batch in
/// batch order, each mesh's result ORed into its record's flags; a cancel
/// marks the mesh it meets with RESULT_CANCELED and ends the loop. Then
/// TaskDone, the task's last act: the scheduler deletes the task on it.
/// Memory exhaustion and other exceptions are kept as RESULT_OUT_OF_MEMORY
/// and RESULT_UNSPECIFIED_ERROR in the mesh's flags instead of ending the
/// worker. Owned by its job.
class qzSimplificationTask : public qz::qzRunnable {
public:
  qzSimplificationTask(qzJobScheduler& scheduler, qzJobScheduler::tJob& job, const qz::qzVertexBuffer* weights,
                       qz::qzProgressNotifierInterface* notifier)
      : mWeights(weights), mNotifier(notifier), mScheduler(scheduler), mJob(job) {}
  void run() final;

protected:
  /// One mesh's result bits.
  virtual std::uint32_t simplify(const qz::qzTriMesh& mesh, qzJobScheduler::tJobMesh& record) = 0;

  const qz::qzVertexBuffer* mWeights;
  qz::qzProgressNotifierInterface* mNotifier;

private:
  qzJobScheduler& mScheduler;
  qzJobScheduler::tJob& mJob;
};
