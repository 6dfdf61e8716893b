#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMipMapImageCPUDeleteRequest.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>

#include <array>
#include <cstdint>
#include <memory>

namespace qz {

// How GPU load and delete requests run: qzGPURequests.h.

/// Releases a cube texture's GL object, then lets its six nested CPU delete
/// requests free the faces' pixels where they can be read again.
class QZRENDERING_EXPORT qzCubeTextureGPUDeleteRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzCubeTextureGPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id);
  ~qzCubeTextureGPUDeleteRequest() override;

  void execute(qzRC_WorkingThreadContext*) override {}
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keepCPUData, bool force) override;

private:
  std::array<std::unique_ptr<qzMipMapImageCPUDeleteRequest>, 6> mFaces;
};

} // namespace qz
