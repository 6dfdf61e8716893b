#pragma once

#include <qzClashComputationLib/WorkQueue.h>
#include <qzClashComputationLib/qzClashComputationLibExport.h>
#include <qzClashComputationLib/qzGeometryData.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace qz {
class qzProgressNotifierInterface;
}

namespace clash {

class ConflictList;
class DataFetcher;

/// One tester of a batch: on its own thread ("clash_WorkerThread") it pops
/// pairs of geometries in chunks until an end marker, places each geometry
/// that no worker has placed yet (SharedBVH::place; a failure is reported
/// to the fetcher), tests each pair against the clearance (unless the
/// notifier asks to cancel), appends what it finds
/// to the conflict list and tells the data fetcher it is done with the
/// group B geometry, tested or not.
///
/// The owner configures and starts it, then joins it before destroying it
/// (the destructor does not wait). The list, the queue and the fetcher must
/// outlive the run.
class QZCLASHCOMPUTATIONLIB_EXPORT WorkerThread {
public:
  using tGeometryQueue = WorkQueue<std::pair<const qzGeometryData, const qzGeometryData>>;

  WorkerThread(ConflictList& conflicts, tGeometryQueue& geometryQueue);
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void setClearanceValue(float clearance);
  void setDataFetcher(DataFetcher* fetcher);
  void setProgressNotifier(qz::qzProgressNotifierInterface* notifier);

  /// Raises std::system_error when no thread can be made.
  void start();
  void join();

  /// Always 0: nothing counts non-symmetric conflicts.
  std::uint32_t getNoNonSymmetricConflicts() const;

private:
  struct QZCLASHCOMPUTATIONLIB_NO_EXPORT tInternal;
  std::unique_ptr<tInternal> mInternal;
};

} // namespace clash
