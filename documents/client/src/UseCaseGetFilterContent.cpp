#include <TaskCore/ConfContext.h>
#include <TaskCore/UseCaseGetFilterContent.h>
#include <TaskCore/VisibilityContext.h>

namespace kv::client {

UseCaseGetFilterContent::UseCaseGetFilterContent() : UseCaseInterface(GetFilterContent) {}
UseCaseGetFilterContent::~UseCaseGetFilterContent() = default;

UseCaseInterface* UseCaseGetFilterContent::cloneUseCase() const { return new UseCaseGetFilterContent; }

void UseCaseGetFilterContent::mergeWith(UseCaseInterface* other) {
  auto* same = SameKind(*this, other);
  if (!same || same == this) return;
  mResult.giids.insertOptimized(same->mResult.giids);
  mResult.piids.insertOptimized(same->mResult.piids);
}

void UseCaseGetFilterContent::setUseCaseData(const Filter* filter, VisibilityContext* visibilityContext,
                                             ConfContext* confContext,
                                             const AttributesDictionnaryInterface* dictionary) {
  if (visibilityContext) visibilityContext->prepareForFiltering();
  else if (confContext) confContext->updateConfContext();
  setDependencies({{}, visibilityContext, confContext});
  mFilter = filter;
  mAttributeDict = dictionary;
}

} // namespace kv::client
