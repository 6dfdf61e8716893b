#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/UseCaseInterface.h>

namespace kv::client {

class AttributesDictionnaryInterface;
class Filter;

/// The part instances, and the geometry instances under them, that one
/// filter selects within a configuration and visibility context.
class TASKCORE_EXPORT UseCaseGetFilterContent : public UseCaseInterface {
public:
  struct tResult {
    tGIIDVector giids;
    tPIIDVector piids;
  };

  UseCaseGetFilterContent();
  ~UseCaseGetFilterContent() override;
  UseCaseInterface* cloneUseCase() const override;
  void mergeWith(UseCaseInterface* other) override;

  /// Prepares the visibility context for filtering when there is one, else
  /// updates the configuration context; then depends on both.
  void setUseCaseData(const Filter* filter, VisibilityContext* visibilityContext, ConfContext* confContext,
                      const AttributesDictionnaryInterface* dictionary);
  const Filter* getFilter() const { return mFilter; }
  const AttributesDictionnaryInterface* getAttributeDict() const { return mAttributeDict; }
  const tResult& getResult() const { return mResult; }
  tResult& editResult() { return mResult; }

private:
  tResult mResult;
  const Filter* mFilter = nullptr;
  const AttributesDictionnaryInterface* mAttributeDict = nullptr;
};

} // namespace kv::client
