#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <array>
#include <cstdint>
#include <memory>

namespace qz {

// The GPU load and delete requests of the four resource kinds the GL renderer
// keeps in video memory. A load request may first execute on a loader worker
// (reading the bytes from the scene file through the CPU load request of its
// kind) and is then finalised on the main thread, which owns the GL context
// and uploads through the installed qzGLRenderer; a delete request has no
// worker step. Without a GL renderer, a resource, data, or when the resource
// is on the card already, finalisation finishes without effect. Builders
// (registered per handler type by initializeQzRendering) return new requests
// that the caller owns.
//
// Whatever the Part of the road, a CPU copy that cannot be read again (no file
// path) is never freed by a GPU request: it is the only copy of the data.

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

/// Releases a buffer's GL object; its CPU copy goes too when it can be read
/// again (a file path) or, in the direct path, when forced.
class QZRENDERING_EXPORT qzVertexBufferGPUDeleteRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzVertexBufferGPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id);
  void execute(qzRC_WorkingThreadContext*) override {}
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keepCPUData, bool force) override;
};

class QZRENDERING_EXPORT qzIndexBufferGPUDeleteRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzIndexBufferGPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id);
  void execute(qzRC_WorkingThreadContext*) override {}
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keepCPUData, bool force) override;
};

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

/// Registers the builders of the four kinds (load by id, delete by id, load
/// by resource, delete by resource) for their handler types; the scene
/// graph's request registration must have run. False when a kind had GPU
/// builders already.
QZRENDERING_EXPORT bool RegisterGPURequestBuilders();

} // namespace qz
