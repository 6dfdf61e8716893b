#include <TaskCore/UseCaseGetAnnotation.h>

#include "UseCaseMerge.h"

namespace kv::client {

UseCaseGetAnnotation::UseCaseGetAnnotation() : UseCaseInterface(GetAnnotation) {}
UseCaseGetAnnotation::~UseCaseGetAnnotation() = default;

UseCaseInterface* UseCaseGetAnnotation::cloneUseCase() const { return new UseCaseGetAnnotation; }

void UseCaseGetAnnotation::mergeWith(UseCaseInterface* other) {
  auto* same = SameKind(*this, other);
  if (!same) return;
  usecasemerge::SmallerWins(mResult.views, same->mResult.views);
  usecasemerge::SmallerWins(mResult.instanceTransformations, same->mResult.instanceTransformations);
  usecasemerge::SmallerWins(mResult.rasters, same->mResult.rasters);
}

void UseCaseGetAnnotation::setInputData(const std::vector<std::uint32_t>& viewIds, const tPIIDVector& partInstances,
                                        const std::vector<std::uint32_t>& rasters) {
  mViewIds = viewIds;
  mPartInstances = partInstances;
  mRasters = rasters;
}

} // namespace kv::client
