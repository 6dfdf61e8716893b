#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/PartInstanceResults.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/TypedId.h>
#include <TaskCore/UseCaseInterface.h>

#include <map>

namespace kv::client {

/// Which leaf part instances carry given geometry instances (a flat list),
/// or which instances, by instance class, belong to given part, link or
/// instance-metadata documents. The geometry question wins when both
/// inputs are set.
class TASKCORE_EXPORT UseCaseGetPartInstances : public UseCaseInterface {
public:
  using tPartInstanceResultMap = std::map<tPartId, PartInstanceResults>;

  UseCaseGetPartInstances();
  ~UseCaseGetPartInstances() override;
  UseCaseInterface* cloneUseCase() const override;
  void mergeWith(UseCaseInterface* other) override;

  /// Depends on the two contexts.
  void setUseCaseDataGiid(const tGIIDVector& geometryInstances, ConfContext* confContext,
                          VisibilityContext* visibilityContext);
  void setUseCaseDataPidAndLid(const tPIDVector& documentIds, ConfContext* confContext,
                               VisibilityContext* visibilityContext);
  const tGIIDVector* getGiids() const { return mGiids; }
  const tPIDVector* getPidAndLids() const { return mPidAndLids; }
  tPIIDVector& getPiidResult() { return mPiidResult; }
  tPartInstanceResultMap& getPartInstanceResult() { return mPartInstanceResult; }

private:
  tPIIDVector mPiidResult;
  tPartInstanceResultMap mPartInstanceResult;
  const tGIIDVector* mGiids = nullptr;
  const tPIDVector* mPidAndLids = nullptr;
};

} // namespace kv::client
