#pragma once

#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>

#include <cstdint>

namespace qz {

/// Frees the pixels of level 0 and of each level that can be read back
/// (its own file path), or all of them when forced.
class QZSCENEGRAPH_EXPORT qzMipMapImageCPUDeleteRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzMipMapImageCPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id);

  void execute(qzRC_WorkingThreadContext*) override {}
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool fromLoad, bool force) override;
};

} // namespace qz
