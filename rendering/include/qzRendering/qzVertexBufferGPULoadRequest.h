#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzVertexBufferCPULoadRequest.h>

#include <cstdint>

namespace qz {

// How GPU load and delete requests run: qzGPURequests.h.

/// Uploads a vertex buffer, in fragments of
/// qzDynamicLoadingResourceHandler::msMaxUploadSize bytes, one per
/// finalisation; the buffer object is made once with the full size. A
/// request destroyed in the middle of an upload deletes its buffer object.
class QZRENDERING_EXPORT qzVertexBufferGPULoadRequest : public qzVertexBufferCPULoadRequest {
public:
  using qzVertexBufferCPULoadRequest::qzVertexBufferCPULoadRequest;
  ~qzVertexBufferGPULoadRequest() override;

  RequestCompareType compare(const qzRequestInterface& queued) const override;
  bool finalizeRequest(qzEngineInterface* engine) override;
  /// `keepCPUData`: the bytes read become the resource's CPU copy.
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keepCPUData, bool force) override;

  std::uint32_t getGLName() const { return mGLName; }
  std::uint64_t getUploaded() const { return mUploaded; }

private:
  std::uint32_t mGLName = 0;
  std::uint64_t mUploaded = 0;
};

} // namespace qz
