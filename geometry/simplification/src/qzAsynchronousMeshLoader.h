#pragma once

#include "qzBlockingQueue.h"
#include "qzJobScheduler.h"

#include <qzSystem/qzThread.h>

/// The thread that loads, ahead of the workers, the CPU copies of the
/// buffers of each queued batch, notes in each entry which buffers were not
/// resident, and hands the batch back to the scheduler (BatchLoaded). Once
/// the pass is cancelled it passes batches through without loading.
/// Owned, started and stopped by the scheduler; `queueBatch` from any thread.
class qzAsynchronousMeshLoader : public qz::qzThread {
public:
  explicit qzAsynchronousMeshLoader(qzJobScheduler& scheduler);
  /// Stops and waits for the thread; batches still queued are not freed.
  ~qzAsynchronousMeshLoader() override;

  void queueBatch(qzJobScheduler::tMeshBatch* batch);
  /// Does not wait for the thread.
  void stop();

protected:
  void run() override;

private:
  void loadBatch(qzJobScheduler::tMeshBatch& batch);

  qzJobScheduler& mScheduler;
  MultiPassSimplification::qzBlockingQueue<qzJobScheduler::tMeshBatch*> mQueue;
};
