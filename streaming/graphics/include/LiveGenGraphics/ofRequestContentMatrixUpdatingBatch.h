#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequestContent.h>

#include <cstdint>
#include <list>

namespace ofLoader {

/// New instance sets of source models, in ascending source-model id.
class LIVEGENGRAPHICS_EXPORT RequestContentMatrixUpdatingBatch : public RequestContent {
public:
  struct Entry {
    std::uint32_t mSourceModelId = 0;
    of::ofGeometryManager::InstancesOfSourceModel mInstances;
    of::ofGeometryManager::InstancesOfSourceModel mMirroredInstances;
  };
  RequestContentMatrixUpdatingBatch();
  ~RequestContentMatrixUpdatingBatch() override;

  /// Splices the newer entries into this list at their places; for an id
  /// both hold, this entry takes the newer sets. `newer` is left empty.
  void merge(RequestContentMatrixUpdatingBatch& newer);

  std::list<Entry> mEntries;
};

} // namespace ofLoader
