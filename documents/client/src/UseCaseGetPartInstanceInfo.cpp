#include <TaskCore/UseCaseGetPartInstanceInfo.h>

#include "UseCaseMerge.h"

namespace kv::client {

UseCaseGetPartInstanceInfo::UseCaseGetPartInstanceInfo() : UseCaseInterface(GetPartInstanceInfo) {}
UseCaseGetPartInstanceInfo::~UseCaseGetPartInstanceInfo() = default;

UseCaseInterface* UseCaseGetPartInstanceInfo::cloneUseCase() const { return new UseCaseGetPartInstanceInfo; }

void UseCaseGetPartInstanceInfo::mergeWith(UseCaseInterface* other) {
  if (auto* same = SameKind(*this, other)) usecasemerge::Append(mPartInstanceInfoResult, same->mPartInstanceInfoResult);
}

void UseCaseGetPartInstanceInfo::setUseCaseData(const tPIIDVector& partInstances, ConfContext* confContext,
                                                bool retrieveAnnotationViewHeaders) {
  mPiids = &partInstances;
  mRetrieveAnnotationViewHeaders = retrieveAnnotationViewHeaders;
  setDependencies({{}, nullptr, confContext});
}

} // namespace kv::client
