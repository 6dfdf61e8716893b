#pragma once

#include <qzClashComputationLib/ConflictData.h>
#include <qzClashComputationLib/qzClashComputationLibExport.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
}

namespace clash {

class InstanceDBInterface;
class SrcGeometryLoaderInterface;

/// One clash computation between group A and group B. On its own thread it
/// builds a hierarchy over each group's instance boxes, cuts group A into
/// batches that fit the triangle budget and, batch after batch, lists the
/// candidate pairs whose boxes come closer than the clearance for one data
/// fetcher and the worker threads, which test them.
///
/// Made on the caller's thread (which reads getNoInstances), configured by
/// its setters, then driven by computeConflictsBetweenGroups, which blocks
/// until every thread of the computation has ended. The setters store what
/// they are given: the clearance is used as given (ClashTesting replaces 0),
/// and the notifier is called from every thread of the computation at once,
/// so it must be thread-safe. The database and the loader must outlive the
/// computation.
class QZCLASHCOMPUTATIONLIB_EXPORT ClashComputationScheduler {
public:
  ClashComputationScheduler(const InstanceDBInterface* instances, SrcGeometryLoaderInterface* loader);
  ~ClashComputationScheduler();
  ClashComputationScheduler(const ClashComputationScheduler&) = delete;
  ClashComputationScheduler& operator=(const ClashComputationScheduler&) = delete;

  void setClearanceValue(float clearance);
  void setNoWorkers(std::uint32_t noWorkers);
  void setMaxNoTrianglesPerBatch(std::uint32_t maxNoTriangles);
  void setMaxNoTrianglesInCache(std::uint32_t maxNoTriangles);
  void setProgressNotifier(qz::qzProgressNotifierInterface* notifier);

  /// The computation, as ClashTesting::ComputeConflictsBetweenGroups
  /// describes it: true with the pairs found in conflicts (cancelled runs
  /// and empty groups included), false with conflicts untouched when a
  /// geometry could not be loaded or a group names an instance at or past
  /// getNoInstances.
  bool computeConflictsBetweenGroups(const std::vector<std::uint32_t>& groupA,
                                     const std::vector<std::uint32_t>& groupB,
                                     std::list<ConflictData>& conflicts);

private:
  struct QZCLASHCOMPUTATIONLIB_NO_EXPORT tInternal;
  std::unique_ptr<tInternal> mInternal;
};

} // namespace clash
