#include <TaskCore/UseCaseGetPartInfo.h>

#include "UseCaseMerge.h"

namespace kv::client {

UseCaseGetPartInfo::UseCaseGetPartInfo() : UseCaseInterface(GetPartInfo) {}
UseCaseGetPartInfo::~UseCaseGetPartInfo() = default;

UseCaseInterface* UseCaseGetPartInfo::cloneUseCase() const { return new UseCaseGetPartInfo; }

void UseCaseGetPartInfo::mergeWith(UseCaseInterface* other) {
  auto* same = SameKind(*this, other);
  if (!same) return;
  usecasemerge::KeepFirst(mPartInfoResult, same->mPartInfoResult);
  usecasemerge::KeepFirst(mPartInfoResultLinkMd, same->mPartInfoResultLinkMd);
  usecasemerge::KeepFirst(mPartInfoResultInstanceMd, same->mPartInfoResultInstanceMd);
}

void UseCaseGetPartInfo::setUseCaseData(const tPIDVector& parts, const std::vector<tLinkId>& links,
                                        const tIMDIDVector& instanceMetadata) {
  mPids = &parts;
  mLinkIds = &links;
  mInstanceMdIds = &instanceMetadata;
  setDependencies({});
}

} // namespace kv::client
