#pragma once

#include "qzBlockingQueue.h"
#include "qzJobScheduler.h"

#include <qzSystem/qzThread.h>

#include <atomic>
#include <cstdint>

/// The thread that writes what finished batches leave: in the first pass,
/// each mesh's cost log appended to the dump stream as one record (an
/// 8-byte little-endian entry count, then per entry the 4 bytes of the cost
/// float and the removed triangles as one byte, or as 0xFF and 4 bytes from
/// 255 on), the log freed as it goes; in the second pass, each finished
/// top-level child saved into its batch file. It tells the scheduler when
/// each item is done (ReleaseBatch, BatchFileWritten), whatever happened.
///
/// Error bits: RESULT_DUMP_FILE_ERROR when a dump write left the stream bad,
/// RESULT_DUMP_MESH_ERROR when a batch file was not saved; the pass ORs them
/// into its result. Owned, started and stopped by the scheduler; the queue
/// calls from any thread.
class qzAsynchronousDiskWriter : public qz::qzThread {
public:
  explicit qzAsynchronousDiskWriter(qzJobScheduler& scheduler);
  /// Stops and waits for the thread; items still queued are not freed.
  ~qzAsynchronousDiskWriter() override;

  /// The job stays in the scheduler's map until the dump is done.
  void queueEdgeCostDump(qzJobScheduler::tMeshBatch* batch, qzJobScheduler::tJob* job);
  void queueBatchFile(qzJobScheduler::tBatchFile* record);
  /// Does not wait for the thread.
  void stop();

  std::uint32_t getErrorBits() const { return mErrorBits.load(); }

  /// The work of one item, on the writer's thread (tests call them
  /// directly). Each ends with its post to the scheduler.
  void dumpEdgeCosts(qzJobScheduler::tMeshBatch* batch, qzJobScheduler::tJob& job);
  void writeBatchFile(qzJobScheduler::tBatchFile* record);

protected:
  void run() override;

private:
  /// Everything of writeBatchFile but the post, under the scene mutex.
  void saveBatchFile(qzJobScheduler::tBatchFile& record);

  struct tWorkItem {
    enum tKind { DumpEdgeCosts = 0, WriteBatchFile = 1 };
    tKind mKind = DumpEdgeCosts;
    qzJobScheduler::tMeshBatch* mBatch = nullptr;
    qzJobScheduler::tBatchFile* mBatchFile = nullptr;
    qzJobScheduler::tJob* mJob = nullptr;
  };

  qzJobScheduler& mScheduler;
  MultiPassSimplification::qzBlockingQueue<tWorkItem> mQueue;
  std::atomic<std::uint32_t> mErrorBits{0};
};
