#pragma once

#include <qzInverseKinematicsLib/qz2SATSystemRoot.h>
#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>
#include <qzInverseKinematicsLib/qzMiniThreadPool.h>

#include <cstdint>

class qzDisassemblyHierarchyBuilder;

/// One job of the split search: for direction job on thread thread, the
/// constraints of the node's edges are released as the direction frees
/// them, the thread's solver runs, the constraints are restored and the
/// thread keeps the result when it is its cheapest so far. It touches only
/// that thread's solver and results; the builder's edges, metadata and
/// clustering are read.
struct QZINVERSEKINEMATICSLIB_EXPORT qzSplitDirectionTester {
  /// What every job of one pass reads.
  struct tJobsData {
    qzDisassemblyHierarchyBuilder* mBuilder;
    qz2SATSystemRoot mRoot;
    std::uint32_t mNode;
    std::uint32_t mDirectionsPerJob;
    std::uint32_t mNoDirections;
    /// Distant edges forbid (true) or only cost (false).
    bool mDistantHard;
  };
  void operator()(std::uint32_t job, std::uint32_t thread, void* jobsData) const;
};

extern template class QZINVERSEKINEMATICSLIB_EXPORT qzMiniThreadPoolThread<qzSplitDirectionTester>;
extern template class QZINVERSEKINEMATICSLIB_EXPORT qzMiniThreadPool<qzSplitDirectionTester>;
