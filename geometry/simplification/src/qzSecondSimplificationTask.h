#pragma once

#include "qzSimplificationTask.h"

#include <cstdint>
#include <vector>

/// The second pass's task: every mesh that has collapse counts simplified
/// into its levels; a mesh without counts is left alone.
class qzSecondSimplificationTask : public qzSimplificationTask {
public:
  using qzSimplificationTask::qzSimplificationTask;

  /// Triangle targets for a mesh of `triangles` triangles: the triangles
  /// left after each count. A count above 2^32 - 1 is refused with a
  /// CRITICAL line and gives 0, as does one that removes everything.
  static std::vector<unsigned int> Targets(std::uint32_t triangles, const std::vector<std::uint64_t>& counts);

protected:
  std::uint32_t simplify(const qz::qzTriMesh& mesh, qzJobScheduler::tJobMesh& record) override;
};
