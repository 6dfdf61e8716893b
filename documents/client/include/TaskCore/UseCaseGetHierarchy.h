#pragma once

#include <TaskCore/HierarchyExportResult.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/UseCaseInterface.h>

#include <vector>

namespace kv::client {

/// The part instances above and below a set of leaves, with their
/// placements, ordered by depth then link id. The leaves are, first that
/// applies: a non-empty leaf list, the ranges of given solvers, the
/// visibility context of the dependencies.
class TASKCORE_EXPORT UseCaseGetHierarchy : public UseCaseInterface {
public:
  UseCaseGetHierarchy();
  ~UseCaseGetHierarchy() override;
  UseCaseInterface* cloneUseCase() const override;
  void mergeWith(UseCaseInterface* other) override;

  /// Depends on the solvers only.
  void setUseCaseData(const std::vector<const FilterSolver*>& solvers);
  /// Leaves the dependencies as they are.
  void setUseCaseData(const tPIIDVector& leaves) { mSrcLeaves = &leaves; }
  /// Depends on the visibility context only; the input pointers stay.
  void setUseCaseData(VisibilityContext* visibilityContext);
  const tPIIDVector* getSrcLeaves() const { return mSrcLeaves; }
  const std::vector<const FilterSolver*>* getSrcSolvers() const { return mSrcSolvers; }
  std::vector<kv::HierarchyExportResult>& getResult() { return mResult; }

private:
  const tPIIDVector* mSrcLeaves = nullptr;
  const std::vector<const FilterSolver*>* mSrcSolvers = nullptr;
  std::vector<kv::HierarchyExportResult> mResult;
};

} // namespace kv::client
