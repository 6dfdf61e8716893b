#include <TaskCore/UseCaseGetAnnotationViewTypes.h>

#include "UseCaseMerge.h"

namespace kv::client {

UseCaseGetAnnotationViewTypes::UseCaseGetAnnotationViewTypes() : UseCaseInterface(GetAnnotationViewTypes) {}
UseCaseGetAnnotationViewTypes::~UseCaseGetAnnotationViewTypes() = default;

UseCaseInterface* UseCaseGetAnnotationViewTypes::cloneUseCase() const { return new UseCaseGetAnnotationViewTypes; }

void UseCaseGetAnnotationViewTypes::mergeWith(UseCaseInterface* other) {
  if (auto* same = SameKind(*this, other)) usecasemerge::SmallerWins(mResult.types, same->mResult.types);
}

} // namespace kv::client
