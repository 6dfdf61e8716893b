#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/TaskCoreExport.h>

#include <qzSceneGraph/qzAnnotationTreeFunctor.h>

namespace kv::client {

/// Collects the picture ids of the raster annotations of annotation trees,
/// children included, into a set it does not own (the set must outlive the
/// walk). An empty id names no picture and is left out.
class TASKCORE_EXPORT GetRasterIdFunctor
    : public qz::annotation::IterateOverAnnotationTreeFunctorInterface {
public:
  explicit GetRasterIdFunctor(kv::asset::tResourceIdSet& ids) : mIds(ids) {}

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool root) override;

private:
  kv::asset::tResourceIdSet& mIds;
};

} // namespace kv::client
