#include <TaskCore/UseCaseGetHierarchy.h>

#include "UseCaseMerge.h"

namespace kv::client {

UseCaseGetHierarchy::UseCaseGetHierarchy() : UseCaseInterface(GetHierarchy) {}
UseCaseGetHierarchy::~UseCaseGetHierarchy() = default;

UseCaseInterface* UseCaseGetHierarchy::cloneUseCase() const { return new UseCaseGetHierarchy; }

void UseCaseGetHierarchy::mergeWith(UseCaseInterface* other) {
  if (auto* same = SameKind(*this, other)) usecasemerge::Append(mResult, same->mResult);
}

void UseCaseGetHierarchy::setUseCaseData(const std::vector<const FilterSolver*>& solvers) {
  mSrcSolvers = &solvers;
  setDependencies({solvers, nullptr, nullptr});
}

void UseCaseGetHierarchy::setUseCaseData(VisibilityContext* visibilityContext) {
  setDependencies({{}, visibilityContext, nullptr});
}

} // namespace kv::client
