#pragma once

#include <qzClashComputationLib/SrcGeometryLoaderInterface.h>
#include <qzClashComputationLib/WorkQueue.h>
#include <qzClashComputationLib/qzClashComputationLibExport.h>
#include <qzClashComputationLib/qzGeometryData.h>

#include <cstdint>
#include <memory>
#include <utility>

class qz2SATState;

namespace qz {
class qzProgressNotifierInterface;
}

namespace clash {

class InstanceDBInterface;

/// One batch's supplier of placed geometry: on its own thread it takes
/// candidate pairs (a, b) from the pair queue, loads both instances, makes
/// the empty records of their placed copies and pushes the pair of views to
/// the workers through the geometry queue; the first worker to test a
/// geometry makes its positions' array, places and indexes it
/// (SharedBVH::place). Group A geometry (and any group B instance that is
/// also in the batch) is kept for the whole batch; other group B geometry lives
/// while workers use it, its triangles bounded by the cache budget through a
/// credit semaphore. The views stay valid until every worker has ended.
///
/// The owner configures and starts it, then joins it and reads the status.
/// decrementUserCount and reportPlacementFailure are for the workers, from
/// any thread. The database,
/// the loader, the queues and the group A set must outlive the run.
class QZCLASHCOMPUTATIONLIB_EXPORT DataFetcher {
public:
  using tPairQueue = WorkQueue<std::pair<std::uint32_t, std::uint32_t>>;
  using tGeometryQueue = WorkQueue<std::pair<const qzGeometryData, const qzGeometryData>>;

  /// A cache budget above a third of 2^32 is taken as that third, so that
  /// the credits (three a triangle) fit 32 bits.
  DataFetcher(const InstanceDBInterface* instances, SrcGeometryLoaderInterface* loader, tPairQueue& pairQueue,
              tGeometryQueue& geometryQueue, std::uint32_t maxNoTrianglesInCache);
  /// Frees the caches. Does not wait: join first.
  ~DataFetcher();
  DataFetcher(const DataFetcher&) = delete;
  DataFetcher& operator=(const DataFetcher&) = delete;

  void setNoWorkers(std::uint32_t noWorkers);
  /// Variable i true: instance i is in the current batch of group A.
  void setGroupAElts(const qz2SATState* groupAElts);
  void setProgressNotifier(qz::qzProgressNotifierInterface* notifier);

  /// Starts the thread (unnamed). Raises std::system_error when no thread
  /// can be made.
  void start();
  void join();

  /// ST_Running until the run has ended, then ST_Ok, or ST_Error when a
  /// geometry of some pair could not be loaded (that pair was not tested).
  SrcGeometryLoaderInterface::Status getStatus() const;

  /// A worker has finished with a pair whose group B instance is this one.
  void decrementUserCount(std::uint32_t instance);
  /// A worker could not place a geometry of a pair (its hierarchy could not
  /// be built): the pair was not tested and the run ends with ST_Error.
  void reportPlacementFailure();

private:
  struct QZCLASHCOMPUTATIONLIB_NO_EXPORT tInternal;
  std::unique_ptr<tInternal> mInternal;
};

} // namespace clash
