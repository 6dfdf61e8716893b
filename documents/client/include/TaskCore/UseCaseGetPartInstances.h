#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/TypedId.h>
#include <TaskCore/UseCaseInterface.h>

#include <Wm4/Box3.h>

#include <map>
#include <vector>

namespace kv::client {

/// The instances of one metadata document in one instance class.
struct TASKCORE_EXPORT PartInstanceClassResult {
  tPartInstanceClassId instanceClassId;
  tPIIDVector partInstances;
  tGIIDVector geometryInstances;
  /// The bounds of those geometry instances.
  Wm4::Box3<float> box;
};

/// The instances of one metadata document, one element per instance class.
struct TASKCORE_EXPORT PartInstanceResults {
  std::vector<PartInstanceClassResult> instanceClasses;
  /// Those of every element, sorted and without duplicates.
  IdList geometryInstances;
};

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
