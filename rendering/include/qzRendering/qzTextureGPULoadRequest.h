#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>
#include <qzSceneGraph/qzTexture.h>

#include <cstdint>
#include <memory>

namespace qz {

// How GPU load and delete requests run: qzGPURequests.h.

/// Uploads a texture from its image: the nested CPU load request of the
/// image (plain or mip-map) reads the pixels on the worker; finalisation
/// uploads by the handler's dimension and mip-map mode and then lets the
/// nested request hand the pixels to the image (kept) or free them.
class QZRENDERING_EXPORT qzTextureGPULoadRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzTextureGPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id);
  ~qzTextureGPULoadRequest() override;

  void setTextureHandler(const qzTextureHandler& handler) { mHandler.setTextureHandler(handler); }
  /// Takes ownership (may be null).
  void setImageRequest(qzRequestInterfaceForDynamicResource* request) { mImageRequest.reset(request); }
  const qzRequestInterfaceForDynamicResource* getImageRequest() const { return mImageRequest.get(); }

  void execute(qzRC_WorkingThreadContext* context) override;
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  std::uint64_t getThreadCPUMemoryAllocation() const override;
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keepCPUData, bool force) override;

private:
  std::unique_ptr<qzRequestInterfaceForDynamicResource> mImageRequest;
  qzTextureHandler mHandler;
};

} // namespace qz
