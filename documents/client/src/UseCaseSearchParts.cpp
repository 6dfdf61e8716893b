#include <TaskCore/UseCaseSearchParts.h>

namespace kv::client {

UseCaseSearchParts::UseCaseSearchParts() : UseCaseInterface(SearchParts) {}
UseCaseSearchParts::~UseCaseSearchParts() = default;

UseCaseInterface* UseCaseSearchParts::cloneUseCase() const {
  auto* clone = new UseCaseSearchParts;
  clone->mQueryString = mQueryString;
  clone->mIdcardFilters = mIdcardFilters;
  clone->mMaxResultCount = mMaxResultCount;
  clone->mLimitResultToVisibilityCtx = mLimitResultToVisibilityCtx;
  return clone;
}

void UseCaseSearchParts::mergeWith(UseCaseInterface* other) {
  auto* same = SameKind(*this, other);
  if (!same || same == this) return;
  mPartResult.splice(mPartResult.end(), same->mPartResult);
  mSearchErrors.insert(mSearchErrors.end(), same->mSearchErrors.begin(), same->mSearchErrors.end());
  mGiidResult.insertOptimized(same->mGiidResult);
}

void UseCaseSearchParts::setSearchInfo(const std::string& query, VisibilityContext* visibilityContext,
                                       ConfContext* confContext, bool limitResultToVisibilityContext,
                                       int maxResultCount, const std::vector<std::string>& idcardFilters) {
  setDependencies({{}, visibilityContext, confContext});
  mQueryString = query;
  mLimitResultToVisibilityCtx = limitResultToVisibilityContext;
  mIdcardFilters = idcardFilters;
  mMaxResultCount = maxResultCount;
}

} // namespace kv::client
