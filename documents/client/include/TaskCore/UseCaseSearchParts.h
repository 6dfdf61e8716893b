#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/PartResult.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/UseCaseInterface.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace kv::client {

/// A metadata search in the CQL syntax over the build's part, link and
/// instance metadata documents, within a configuration and a visibility
/// context: the hits in relevance order and the geometry instances of all
/// of them. The only use case whose clone keeps its inputs.
class TASKCORE_EXPORT UseCaseSearchParts : public UseCaseInterface {
public:
  UseCaseSearchParts();
  ~UseCaseSearchParts() override;
  UseCaseInterface* cloneUseCase() const override;
  void mergeWith(UseCaseInterface* other) override;

  /// Depends on the two contexts. `maxResultCount` 0: no limit.
  void setSearchInfo(const std::string& query, VisibilityContext* visibilityContext, ConfContext* confContext,
                     bool limitResultToVisibilityContext, int maxResultCount,
                     const std::vector<std::string>& idcardFilters);
  const std::string& getQueryString() const { return mQueryString; }
  bool isLimitResultToVisibilityCtx() const { return mLimitResultToVisibilityCtx; }
  const std::vector<std::string>& getIdcardFilters() const { return mIdcardFilters; }
  std::int32_t getMaxResultCount() const { return mMaxResultCount; }
  std::list<kv::PartResult>& getPartResult() { return mPartResult; }
  tGIIDVector& getGiidResult() { return mGiidResult; }
  /// The translation errors; the backend appends to it.
  std::vector<std::string>& getSearchErrors() { return mSearchErrors; }

private:
  std::list<kv::PartResult> mPartResult;
  tGIIDVector mGiidResult;
  std::vector<std::string> mSearchErrors;
  std::string mQueryString;
  std::vector<std::string> mIdcardFilters;
  std::int32_t mMaxResultCount = 0;
  bool mLimitResultToVisibilityCtx = false;
};

} // namespace kv::client
