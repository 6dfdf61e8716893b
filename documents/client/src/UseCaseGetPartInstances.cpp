#include <TaskCore/UseCaseGetPartInstances.h>

#include "UseCaseMerge.h"

namespace kv::client {

UseCaseGetPartInstances::UseCaseGetPartInstances() : UseCaseInterface(GetPartInstances) {}
UseCaseGetPartInstances::~UseCaseGetPartInstances() = default;

UseCaseInterface* UseCaseGetPartInstances::cloneUseCase() const { return new UseCaseGetPartInstances; }

void UseCaseGetPartInstances::mergeWith(UseCaseInterface* other) {
  auto* same = SameKind(*this, other);
  if (!same || same == this) return;
  mPiidResult.insertOptimized(same->mPiidResult);
  usecasemerge::KeepFirst(mPartInstanceResult, same->mPartInstanceResult);
}

void UseCaseGetPartInstances::setUseCaseDataGiid(const tGIIDVector& geometryInstances, ConfContext* confContext,
                                                 VisibilityContext* visibilityContext) {
  mGiids = &geometryInstances;
  setDependencies({{}, visibilityContext, confContext});
}

void UseCaseGetPartInstances::setUseCaseDataPidAndLid(const tPIDVector& documentIds, ConfContext* confContext,
                                                      VisibilityContext* visibilityContext) {
  mPidAndLids = &documentIds;
  setDependencies({{}, visibilityContext, confContext});
}

} // namespace kv::client
