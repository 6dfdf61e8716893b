#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>

#include <cstdint>
#include <memory>

namespace qz {

// How GPU load and delete requests run: qzGPURequests.h.

/// Releases a texture's GL object, then (when it has one) lets its nested
/// CPU delete request free the image's pixels where they can be read again.
class QZRENDERING_EXPORT qzTextureGPUDeleteRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzTextureGPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id);
  ~qzTextureGPUDeleteRequest() override;

  /// Takes ownership (may be null: the image is then left alone).
  void setImageRequest(qzRequestInterfaceForDynamicResource* request) { mImageRequest.reset(request); }
  const qzRequestInterfaceForDynamicResource* getImageRequest() const { return mImageRequest.get(); }

  void execute(qzRC_WorkingThreadContext*) override {}
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keepCPUData, bool force) override;

private:
  std::unique_ptr<qzRequestInterfaceForDynamicResource> mImageRequest;
};

} // namespace qz
