#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/PartInstanceInfo.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/UseCaseInterface.h>

#include <vector>

namespace kv::client {

/// The identity cards of part instances, one record per requested
/// instance, under the configuration of a configuration context.
class TASKCORE_EXPORT UseCaseGetPartInstanceInfo : public UseCaseInterface {
public:
  UseCaseGetPartInstanceInfo();
  ~UseCaseGetPartInstanceInfo() override;
  UseCaseInterface* cloneUseCase() const override;
  void mergeWith(UseCaseInterface* other) override;

  /// Depends on the configuration context only.
  void setUseCaseData(const tPIIDVector& partInstances, ConfContext* confContext, bool retrieveAnnotationViewHeaders);
  const tPIIDVector* getPiids() const { return mPiids; }
  bool isRetrieveAnnotationViewHeaders() const { return mRetrieveAnnotationViewHeaders; }
  std::vector<PartInstanceInfo>& getPartInstanceInfoResult() { return mPartInstanceInfoResult; }

private:
  std::vector<PartInstanceInfo> mPartInstanceInfoResult;
  const tPIIDVector* mPiids = nullptr;
  bool mRetrieveAnnotationViewHeaders = false;
};

} // namespace kv::client
