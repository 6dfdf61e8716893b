#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMipMapImageCPULoadRequest.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>

#include <array>
#include <cstdint>
#include <memory>

namespace qz {

// How GPU load and delete requests run: qzGPURequests.h.

/// Uploads the six mip-map faces of a cube texture, read by six nested
/// requests in face order.
class QZRENDERING_EXPORT qzCubeTextureGPULoadRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzCubeTextureGPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id);
  ~qzCubeTextureGPULoadRequest() override;

  void setCubeTextureHandler(const qzCubeTextureHandler& handler);
  /// Face i from the cube texture's image i when it is a mip-map image.
  void setFaces(const qzCubeTexture& texture);

  void execute(qzRC_WorkingThreadContext* context) override;
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  std::uint64_t getThreadCPUMemoryAllocation() const override { return mHandler.mCPUSize; }
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keepCPUData, bool force) override;

private:
  std::array<std::unique_ptr<qzMipMapImageCPULoadRequest>, 6> mFaces;
  qzCubeTextureHandler mHandler;
};

} // namespace qz
