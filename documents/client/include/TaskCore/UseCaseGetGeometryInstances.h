#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/TypedId.h>
#include <TaskCore/UseCaseInterface.h>

namespace kv::client {

/// Which geometry instances lie under given part instances, or under every
/// instance of one part (when no instance list is set). Asked against the
/// build data alone: no dependency.
class TASKCORE_EXPORT UseCaseGetGeometryInstances : public UseCaseInterface {
public:
  UseCaseGetGeometryInstances();
  ~UseCaseGetGeometryInstances() override;
  UseCaseInterface* cloneUseCase() const override;
  void mergeWith(UseCaseInterface* other) override;

  void setUseCaseData(const tPIIDVector& partInstances) { mPiids = &partInstances; }
  void setUseCaseData(tPartId part) { mPid = part; }
  const tPIIDVector* getPiids() const { return mPiids; }
  tPartId getPid() const { return mPid; }
  tGIIDVector& getGiidResult() { return mGiidResult; }

private:
  tGIIDVector mGiidResult;
  const tPIIDVector* mPiids = nullptr;
  tPartId mPid;
};

} // namespace kv::client
