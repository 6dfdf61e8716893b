#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/IBufferID.h>
#include <qzRendering/TextureID.h>
#include <qzRendering/VBufferID.h>
#include <qzRendering/qzGPURequests.h>

#include "qzGLBinding.h"

#include <qzSceneGraph/qzRendererInterface.h>

#include <GL/glew.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <vector>

namespace qz {

namespace {

constexpr std::int32_t kDeleteLevel = 10;
// The renderer takes sizes and offsets as unsigned 32-bit values on the
// original platform: larger buffers are refused, not truncated.
constexpr std::uint64_t kMaxBufferBytes = std::numeric_limits<std::uint32_t>::max();

/// Frees the resource's CPU copy where it can be read again (its file path),
/// through the CPU delete request of its kind.
void freeReadableCPUCopy(qzDynamicLoadingResource* resource) {
  std::unique_ptr<qzRequestInterfaceForDynamicResource> request(
      qzDynamicLoadingResource::CreateCPUDeleteRequest(resource, nullptr));
  if (request) request->finalizeDynamicResourceRequest(resource, false, false);
}

/// The buffer kinds: their class, bytes, upload and release.
struct VertexKind {
  using Buffer = qzVertexBuffer;
  using CpuLoad = qzVertexBufferCPULoadRequest;
  using Identifier = VBufferID;
  static const void* bytes(Buffer& buffer) { return buffer.getDataByte(); }
  static bool upload(qzGLRenderer& renderer, std::uint32_t& id, const void* data, std::size_t total,
                     std::size_t offset, std::size_t length) {
    return renderer.onLoadVBuffer(id, data, total, offset, length);
  }
  static bool release(qzGLRenderer& renderer, qzBindable* bindable) { return renderer.releaseVBuffer(bindable); }
  static constexpr qzBindable::tReleaseFunction kRelease = &impl::releaseVBufferBond;
};

struct IndexKind {
  using Buffer = qzIndexBuffer;
  using CpuLoad = qzIndexBufferCPULoadRequest;
  using Identifier = IBufferID;
  static const void* bytes(Buffer& buffer) { return buffer.getData(); }
  static bool upload(qzGLRenderer& renderer, std::uint32_t& id, const void* data, std::size_t total,
                     std::size_t offset, std::size_t length) {
    return renderer.onLoadIBuffer(id, data, total, offset, length);
  }
  static bool release(qzGLRenderer& renderer, qzBindable* bindable) { return renderer.releaseIBuffer(bindable); }
  static constexpr qzBindable::tReleaseFunction kRelease = &impl::releaseIBufferBond;
};

/// One finalisation step of a buffer load (shared by both kinds): the next
/// fragment, and at the last one the hand-over of the GL name and of the
/// bytes. `handOver(keep)` runs the CPU load request's own hand-over, which
/// gives the block read to the resource (keep) or frees it.
template <class Kind, class Request>
bool finalizeBufferLoad(Request& request, std::uint32_t& name, std::uint64_t& uploaded,
                        qzDynamicLoadingResource* resource, bool keep) {
  if (resource == nullptr) return true;
  auto* buffer = dynamic_cast<typename Kind::Buffer*>(resource);
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (buffer == nullptr || renderer == nullptr || resource->isGPUResident()) return true;
  // The block the worker read, else (a request made from a resident buffer)
  // the buffer's own bytes.
  const void* data = request.getData();
  std::uint64_t total = request.getHandler().mCPUSize;
  if (data == nullptr) {
    data = Kind::bytes(*buffer);
    total = resource->getCPUSize();
  }
  if (data == nullptr) return true;
  if (total > kMaxBufferBytes) {
    std::cerr << "buffer of " << total << " bytes too large for the graphics card" << std::endl;
    return true;
  }
  const std::uint64_t fragment = qzDynamicLoadingResourceHandler::msMaxUploadSize;
  const std::uint64_t remaining = total - std::min(uploaded, total);
  if (fragment > 0 && remaining >= fragment) {
    if (!Kind::upload(*renderer, name, data, std::size_t(total), std::size_t(uploaded), std::size_t(fragment)))
      return true;
    uploaded += fragment;
    return false;
  }
  Kind::upload(*renderer, name, data, std::size_t(total), std::size_t(total - remaining), std::size_t(remaining));
  uploaded = 0;
  if (name == 0) return true;
  impl::bindName<typename Kind::Identifier>(*buffer, name, Kind::kRelease, false);
  name = 0;
  using CpuLoad = typename Kind::CpuLoad;
  request.CpuLoad::finalizeDynamicResourceRequest(resource, keep, false);
  if (!keep) freeReadableCPUCopy(resource);
  return true;
}

/// A buffer delete: the GL object goes, and the CPU copy where it can be
/// read again (or, forced, always) unless it is to be kept.
template <class Kind>
bool finalizeBufferDelete(qzDynamicLoadingResource* resource, bool keep, bool force) {
  auto* buffer = dynamic_cast<typename Kind::Buffer*>(resource);
  if (buffer == nullptr) return true;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (renderer) Kind::release(*renderer, buffer);
  if (keep) return true;
  std::unique_ptr<qzRequestInterfaceForDynamicResource> request(
      qzDynamicLoadingResource::CreateCPUDeleteRequest(resource, nullptr));
  if (request) request->finalizeDynamicResourceRequest(resource, false, force);
  return true;
}

void deleteBufferName(std::uint32_t& name) {
  if (name != 0 && qzGLRenderer::GetGLRenderer()) {
    const GLuint glName = name;
    glDeleteBuffers(1, &glName);
  }
  name = 0;
}

/// 4 for the same class, 1 for the opposite request of the same kind, 8
/// otherwise.
template <class Same, class Opposite> qzRequestInterface::RequestCompareType compareKinds(const qzRequestInterface& queued) {
  if (dynamic_cast<const Same*>(&queued)) return qzRequestInterface::RCT_DUPLICATE;
  if (dynamic_cast<const Opposite*>(&queued)) return qzRequestInterface::RCT_CANCEL_BOTH;
  return qzRequestInterface::RCT_UNRELATED;
}

template <class T> void useBuilderPolicy(T& request, bool deletion) {
  request.editSchedulingPolicy().setPolicies(qzRequestInterface::EP_IMMEDIATE, qzRequestInterface::TP_WORKING_THREAD);
  request.setRequestPriority(qzRequestInterface::RequestPriority(0.0f, deletion ? kDeleteLevel : 0));
}

} // namespace

// ------------------------------------------------------------------ buffers

qzVertexBufferGPULoadRequest::~qzVertexBufferGPULoadRequest() { deleteBufferName(mGLName); }
qzIndexBufferGPULoadRequest::~qzIndexBufferGPULoadRequest() { deleteBufferName(mGLName); }

qzRequestInterface::RequestCompareType qzVertexBufferGPULoadRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzVertexBufferGPULoadRequest, qzVertexBufferGPUDeleteRequest>(queued);
}
qzRequestInterface::RequestCompareType qzIndexBufferGPULoadRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzIndexBufferGPULoadRequest, qzIndexBufferGPUDeleteRequest>(queued);
}
qzRequestInterface::RequestCompareType qzVertexBufferGPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzVertexBufferGPUDeleteRequest, qzVertexBufferGPULoadRequest>(queued);
}
qzRequestInterface::RequestCompareType qzIndexBufferGPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzIndexBufferGPUDeleteRequest, qzIndexBufferGPULoadRequest>(queued);
}

bool qzVertexBufferGPULoadRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeBufferLoad<VertexKind>(*this, mGLName, mUploaded, findResource(true), false);
}
bool qzVertexBufferGPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                  bool) {
  return finalizeBufferLoad<VertexKind>(*this, mGLName, mUploaded, resource, keep);
}
bool qzIndexBufferGPULoadRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeBufferLoad<IndexKind>(*this, mGLName, mUploaded, findResource(true), false);
}
bool qzIndexBufferGPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                 bool) {
  return finalizeBufferLoad<IndexKind>(*this, mGLName, mUploaded, resource, keep);
}

qzVertexBufferGPUDeleteRequest::qzVertexBufferGPUDeleteRequest(qzResourceRequestClientInterface* client,
                                                               std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, true);
}
qzIndexBufferGPUDeleteRequest::qzIndexBufferGPUDeleteRequest(qzResourceRequestClientInterface* client,
                                                             std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, true);
}

bool qzVertexBufferGPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeBufferDelete<VertexKind>(findResource(true), false, false);
}
bool qzVertexBufferGPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                    bool force) {
  return finalizeBufferDelete<VertexKind>(resource, keep, force);
}
bool qzIndexBufferGPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeBufferDelete<IndexKind>(findResource(true), false, false);
}
bool qzIndexBufferGPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                   bool force) {
  return finalizeBufferDelete<IndexKind>(resource, keep, force);
}

// ------------------------------------------------------------------ textures

qzTextureGPULoadRequest::qzTextureGPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, false);
}
qzTextureGPULoadRequest::~qzTextureGPULoadRequest() = default;

void qzTextureGPULoadRequest::execute(qzRC_WorkingThreadContext* context) {
  if (mImageRequest) mImageRequest->execute(context);
}

qzRequestInterface::RequestCompareType qzTextureGPULoadRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzTextureGPULoadRequest, qzTextureGPUDeleteRequest>(queued);
}

std::uint64_t qzTextureGPULoadRequest::getThreadCPUMemoryAllocation() const {
  return mImageRequest ? mImageRequest->getThreadCPUMemoryAllocation() : 0;
}

bool qzTextureGPULoadRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeDynamicResourceRequest(findResource(true), false, false);
}

bool qzTextureGPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                             bool force) {
  auto* texture = dynamic_cast<qzTexture*>(resource);
  if (texture == nullptr || texture->isGPUResident()) return true;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (renderer == nullptr) return true;
  qzImage* image = texture->GetImage();
  const auto format = qzImage::FormatMode(mHandler.mFormat);
  const std::int32_t size[3] = {mHandler.mWidth, mHandler.mHeight, mHandler.mDepth};
  const qzTexture::WrapType wrap[3] = {qzTexture::WrapType(mHandler.mWrap[0]), qzTexture::WrapType(mHandler.mWrap[1]),
                                       qzTexture::WrapType(mHandler.mWrap[2])};
  const auto filter = qzTexture::FilterType(mHandler.mFilter);
  // The pixels of a plain image request: the block read, else (made from a
  // resident image) the image's own.
  const void* data = nullptr;
  std::size_t bytes = 0;
  if (auto* plain = dynamic_cast<qzImageCPULoadRequest*>(mImageRequest.get())) {
    data = plain->getData();
    bytes = std::size_t(plain->getHandler().mCPUSize);
    if (data == nullptr && image != nullptr) {
      data = image->GetData();
      bytes = std::size_t(image->GetByteSize());
    }
  }
  std::uint32_t name = 0;
  switch (mHandler.mDimension) {
  case 1:
  case 3:
    if (data)
      renderer->onLoad1D3DTexture(name, format, data, bytes, size, mHandler.mDimension, mHandler.mMipLevels,
                                  mHandler.mAnisotropy, mHandler.mBorderColor, wrap, filter);
    break;
  case 2:
    if (mHandler.mMipMapMode == 0 && data) {
      renderer->onLoad2DTextureWithoutMipMaping(name, format, data, bytes, size, 2, mHandler.mMipLevels,
                                                mHandler.mAnisotropy, mHandler.mBorderColor, wrap, filter);
    } else if (mHandler.mMipMapMode == 2 && data) {
      renderer->onLoad2DTextureWithAutomaticMipMaping(name, format, data, bytes, size, 2, mHandler.mMipLevels,
                                                      mHandler.mAnisotropy, mHandler.mBorderColor, wrap, filter);
    } else if (mHandler.mMipMapMode == 1) {
      if (auto* mip = dynamic_cast<qzMipMapImageCPULoadRequest*>(mImageRequest.get())) {
        const int count = std::min(mip->getNbMipMaps(), mip->getHandler().getLevelCount());
        std::vector<qzGLRenderer::LevelData> levels(std::size_t(std::max(count, 0)));
        bool complete = count > 0;
        for (int level = 0; level < count; ++level) {
          qzGLRenderer::LevelData& out = levels[std::size_t(level)];
          out.mData = mip->getDatas()[level];
          out.mBytes = std::size_t(mip->getHandler().getImageHandler(level).mCPUSize);
          out.mWidth = mip->getTexBounds()[3 * level];
          out.mHeight = mip->getTexBounds()[3 * level + 1];
          complete = complete && out.mData != nullptr;
        }
        if (complete)
          renderer->onLoad2DTextureWithManualMipMaping(name, format, levels.data(), count, 2, mHandler.mMipLevels,
                                                       mHandler.mAnisotropy, mHandler.mBorderColor, wrap, filter);
      }
    }
    break;
  default:
    std::cout << "texture dimension not supported" << std::endl;
    break;
  }
  if (name != 0) impl::bindName<TextureID>(*texture, name, &impl::releaseTextureBond, true);
  if (mImageRequest) mImageRequest->finalizeDynamicResourceRequest(image, keep, force);
  return true;
}

qzTextureGPUDeleteRequest::qzTextureGPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, true);
}
qzTextureGPUDeleteRequest::~qzTextureGPUDeleteRequest() = default;

qzRequestInterface::RequestCompareType qzTextureGPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzTextureGPUDeleteRequest, qzTextureGPULoadRequest>(queued);
}

bool qzTextureGPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeDynamicResourceRequest(findResource(true), false, false);
}

bool qzTextureGPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                               bool force) {
  auto* texture = dynamic_cast<qzTexture*>(resource);
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (texture == nullptr || renderer == nullptr) return true;
  renderer->releaseTexture(texture->GetPhysicalId().get());
  // Made without a handler, the request knows nothing of the image: the
  // image step is skipped rather than guessed.
  if (mImageRequest) mImageRequest->finalizeDynamicResourceRequest(texture->GetImage(), keep, force);
  return true;
}

// ------------------------------------------------------------------ cube textures

qzCubeTextureGPULoadRequest::qzCubeTextureGPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, false);
  for (auto& face : mFaces) face = std::make_unique<qzMipMapImageCPULoadRequest>(client, 0);
}
qzCubeTextureGPULoadRequest::~qzCubeTextureGPULoadRequest() = default;

void qzCubeTextureGPULoadRequest::setCubeTextureHandler(const qzCubeTextureHandler& handler) {
  mHandler.setCubeTextureHandler(handler);
  for (int face = 0; face < 6; ++face) mFaces[std::size_t(face)]->setHandler(mHandler.mFaces[face]);
}

void qzCubeTextureGPULoadRequest::setFaces(const qzCubeTexture& texture) {
  mHandler.setCubeTextureHandler(texture);
  for (int face = 0; face < 6; ++face)
    if (const auto* image = dynamic_cast<const qzMipMapImage*>(texture.getCubeImage(face)))
      mFaces[std::size_t(face)]->setHandler(*image);
}

void qzCubeTextureGPULoadRequest::execute(qzRC_WorkingThreadContext* context) {
  for (auto& face : mFaces) face->execute(context);
}

qzRequestInterface::RequestCompareType qzCubeTextureGPULoadRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzCubeTextureGPULoadRequest, qzCubeTextureGPUDeleteRequest>(queued);
}

bool qzCubeTextureGPULoadRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeDynamicResourceRequest(findResource(true), false, false);
}

bool qzCubeTextureGPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                 bool force) {
  auto* texture = dynamic_cast<qzCubeTexture*>(resource);
  if (texture == nullptr || texture->isGPUResident()) return true;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (renderer == nullptr) return true;
  // Only the levels every face has are uploaded; a face without pixels
  // uploads nothing.
  int count = std::numeric_limits<int>::max();
  for (const auto& face : mFaces) count = std::min({count, face->getNbMipMaps(), face->getHandler().getLevelCount()});
  std::array<std::vector<qzGLRenderer::LevelData>, 6> levels;
  const qzGLRenderer::LevelData* faces[6] = {};
  bool complete = count > 0;
  for (std::size_t face = 0; face < 6 && complete; ++face) {
    levels[face].resize(std::size_t(count));
    for (int level = 0; level < count; ++level) {
      qzGLRenderer::LevelData& out = levels[face][std::size_t(level)];
      out.mData = mFaces[face]->getDatas()[level];
      out.mBytes = std::size_t(mFaces[face]->getHandler().getImageHandler(level).mCPUSize);
      out.mWidth = mFaces[face]->getTexBounds()[3 * level];
      out.mHeight = mFaces[face]->getTexBounds()[3 * level + 1];
      complete = complete && out.mData != nullptr;
    }
    faces[face] = levels[face].data();
  }
  std::uint32_t name = 0;
  if (complete) {
    const qzTexture::WrapType wrap[3] = {qzTexture::WrapType(mHandler.mWrap[0]),
                                         qzTexture::WrapType(mHandler.mWrap[1]),
                                         qzTexture::WrapType(mHandler.mWrap[2])};
    renderer->onLoadCubeTexture(name, qzImage::FormatMode(mHandler.mFormat), faces, count, mHandler.mMipLevels,
                                mHandler.mAnisotropy, mHandler.mBorderColor, wrap,
                                qzTexture::FilterType(mHandler.mFilter));
  }
  if (name != 0) impl::bindName<TextureID>(*texture, name, &impl::releaseTextureBond, true);
  for (int face = 0; face < 6; ++face)
    mFaces[std::size_t(face)]->finalizeDynamicResourceRequest(texture->editCubeImage(face), keep, force);
  return true;
}

qzCubeTextureGPUDeleteRequest::qzCubeTextureGPUDeleteRequest(qzResourceRequestClientInterface* client,
                                                             std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, true);
  for (auto& face : mFaces) face = std::make_unique<qzMipMapImageCPUDeleteRequest>(client, 0);
}
qzCubeTextureGPUDeleteRequest::~qzCubeTextureGPUDeleteRequest() = default;

qzRequestInterface::RequestCompareType qzCubeTextureGPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzCubeTextureGPUDeleteRequest, qzCubeTextureGPULoadRequest>(queued);
}

bool qzCubeTextureGPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeDynamicResourceRequest(findResource(true), false, false);
}

bool qzCubeTextureGPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                   bool force) {
  auto* texture = dynamic_cast<qzCubeTexture*>(resource);
  qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer();
  if (texture == nullptr || renderer == nullptr) return true;
  renderer->releaseTexture(texture->GetPhysicalId().get());
  for (int face = 0; face < 6; ++face)
    mFaces[std::size_t(face)]->finalizeDynamicResourceRequest(texture->editCubeImage(face), keep, force);
  return true;
}

// ------------------------------------------------------------------ builders

namespace {

template <class Load, class Handler>
qzRequestInterfaceForDynamicResource* bufferLoadById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                     const qzDynamicLoadingResourceHandler& handler) {
  auto* copy = new Handler();
  if (const auto* own = dynamic_cast<const Handler*>(&handler)) copy->setBufferHandler(*own);
  auto* request = new Load(client, id, copy, false);
  useBuilderPolicy(*request, false);
  return request;
}

template <class Load>
qzRequestInterfaceForDynamicResource* bufferLoadByResource(qzDynamicLoadingResource* resource,
                                                           qzResourceRequestClientInterface* client) {
  auto* handler = static_cast<qzDynamicLoadingDataHandler*>(resource->createHandler());
  auto* request = new Load(client, resource->getResourceID(), handler, resource->isCPUResident());
  useBuilderPolicy(*request, false);
  return request;
}

template <class Delete>
qzRequestInterfaceForDynamicResource* deleteById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                 const qzDynamicLoadingResourceHandler&) {
  return new Delete(client, id);
}

template <class Delete>
qzRequestInterfaceForDynamicResource* deleteByResource(qzDynamicLoadingResource* resource,
                                                       qzResourceRequestClientInterface* client) {
  return new Delete(client, resource->getResourceID());
}

qzRequestInterfaceForDynamicResource* textureLoadById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                      const qzDynamicLoadingResourceHandler& handler) {
  auto* request = new qzTextureGPULoadRequest(client, id);
  if (const auto* own = dynamic_cast<const qzTextureHandler*>(&handler)) {
    request->setTextureHandler(*own);
    if (own->mImageHandler)
      request->setImageRequest(qzDynamicLoadingResource::CreateCPULoadRequest(0, client, *own->mImageHandler));
  }
  return request;
}

qzRequestInterfaceForDynamicResource* textureDeleteById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                        const qzDynamicLoadingResourceHandler& handler) {
  auto* request = new qzTextureGPUDeleteRequest(client, id);
  if (const auto* own = dynamic_cast<const qzTextureHandler*>(&handler); own && own->mImageHandler)
    request->setImageRequest(qzDynamicLoadingResource::CreateCPUDeleteRequest(0, client, *own->mImageHandler));
  return request;
}

qzRequestInterfaceForDynamicResource* textureLoadByResource(qzDynamicLoadingResource* resource,
                                                            qzResourceRequestClientInterface* client) {
  auto* texture = static_cast<qzTexture*>(resource);
  auto* request = new qzTextureGPULoadRequest(client, resource->getResourceID());
  request->setTextureHandler(qzTextureHandler(*texture));
  if (qzImage* image = texture->GetImage())
    request->setImageRequest(qzDynamicLoadingResource::CreateCPULoadRequest(image, client));
  return request;
}

qzRequestInterfaceForDynamicResource* textureDeleteByResource(qzDynamicLoadingResource* resource,
                                                              qzResourceRequestClientInterface* client) {
  auto* texture = static_cast<qzTexture*>(resource);
  auto* request = new qzTextureGPUDeleteRequest(client, resource->getResourceID());
  if (qzImage* image = texture->GetImage())
    request->setImageRequest(qzDynamicLoadingResource::CreateCPUDeleteRequest(image, client));
  return request;
}

qzRequestInterfaceForDynamicResource* cubeLoadById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                   const qzDynamicLoadingResourceHandler& handler) {
  auto* request = new qzCubeTextureGPULoadRequest(client, id);
  if (const auto* own = dynamic_cast<const qzCubeTextureHandler*>(&handler)) request->setCubeTextureHandler(*own);
  return request;
}

qzRequestInterfaceForDynamicResource* cubeLoadByResource(qzDynamicLoadingResource* resource,
                                                         qzResourceRequestClientInterface* client) {
  auto* request = new qzCubeTextureGPULoadRequest(client, resource->getResourceID());
  request->setFaces(*static_cast<qzCubeTexture*>(resource));
  return request;
}

} // namespace

bool RegisterGPURequestBuilders() {
  // Handler types are handed out by the scene graph's request registration;
  // before it, every kind would land on type 0.
  if (qzVertexBuffer::GetResourceHandlerType() == 0 || qzIndexBuffer::msIndexBufferHandlerID == 0 ||
      qzTexture::msTextureHandlerID == 0 || qzCubeTexture::msCubeTextureHandlerID == 0)
    return false;
  bool all = true;
  all &= qzDynamicLoadingResource::RegisterGPURequestBuilder(
      qzVertexBuffer::GetResourceHandlerType(),
      &bufferLoadById<qzVertexBufferGPULoadRequest, qzVertexBufferHandler>,
      &deleteById<qzVertexBufferGPUDeleteRequest>, &bufferLoadByResource<qzVertexBufferGPULoadRequest>,
      &deleteByResource<qzVertexBufferGPUDeleteRequest>);
  all &= qzDynamicLoadingResource::RegisterGPURequestBuilder(
      qzIndexBuffer::msIndexBufferHandlerID, &bufferLoadById<qzIndexBufferGPULoadRequest, qzIndexBufferHandler>,
      &deleteById<qzIndexBufferGPUDeleteRequest>, &bufferLoadByResource<qzIndexBufferGPULoadRequest>,
      &deleteByResource<qzIndexBufferGPUDeleteRequest>);
  all &= qzDynamicLoadingResource::RegisterGPURequestBuilder(qzTexture::msTextureHandlerID, &textureLoadById,
                                                             &textureDeleteById, &textureLoadByResource,
                                                             &textureDeleteByResource);
  all &= qzDynamicLoadingResource::RegisterGPURequestBuilder(
      qzCubeTexture::msCubeTextureHandlerID, &cubeLoadById, &deleteById<qzCubeTextureGPUDeleteRequest>,
      &cubeLoadByResource, &deleteByResource<qzCubeTextureGPUDeleteRequest>);
  return all;
}

} // namespace qz
