#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIndexBufferCPULoadRequest.h>

#include <cstdint>

namespace qz {

// How GPU load and delete requests run: qzGPURequests.h.

/// The index-buffer twin of qzVertexBufferGPULoadRequest: fragments of
/// qzDynamicLoadingResourceHandler::msMaxUploadSize bytes, one per
/// finalisation; a request destroyed in the middle of an upload deletes its
/// buffer object.
class QZRENDERING_EXPORT qzIndexBufferGPULoadRequest : public qzIndexBufferCPULoadRequest {
public:
  using qzIndexBufferCPULoadRequest::qzIndexBufferCPULoadRequest;
  ~qzIndexBufferGPULoadRequest() override;

  RequestCompareType compare(const qzRequestInterface& queued) const override;
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keepCPUData, bool force) override;

  std::uint32_t getGLName() const { return mGLName; }
  std::uint64_t getUploaded() const { return mUploaded; }

private:
  std::uint32_t mGLName = 0;
  std::uint64_t mUploaded = 0;
};

} // namespace qz
