#pragma once

#include "qzSimplificationTask.h"

/// The first pass's task: every mesh collapsed whole into its cost log.
class qzFirstSimplificationTask : public qzSimplificationTask {
public:
  using qzSimplificationTask::qzSimplificationTask;

protected:
  std::uint32_t simplify(const qz::qzTriMesh& mesh, qzJobScheduler::tJobMesh& record) override;
};
