/*
 * Uploads a texture in one step from pixels that a nested image request has read. The worker
 * thread runs execute, which only forwards to that request; finalising then picks the renderer
 * call from the handler's dimension and mipmap mode, binds the resulting GL name to the texture
 * and finalises the image request. The pixels stay owned by the image side throughout, so the
 * order of these last steps matters.
 */
#include <qzRendering/qzTextureGPULoadRequest.h>
#include <qzRendering/TextureID.h>

#include <qzRendering/qzTextureGPUDeleteRequest.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageCPULoadRequest.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMipMapImageCPULoadRequest.h>
#include <vector>

#include "qzGPURequestSupport.h"

namespace qz {

using namespace impl;

qzTextureGPULoadRequest::qzTextureGPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, false);
}
qzTextureGPULoadRequest::~qzTextureGPULoadRequest() = default;

// Without an image request there is nothing to read, and a later finalise uploads only if it finds
// pixels, which it then does not.
void qzTextureGPULoadRequest::execute(qzRC_WorkingThreadContext* context) {
  if (mImageRequest) mImageRequest->execute(context);
}

qzRequestInterface::RequestCompareType qzTextureGPULoadRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzTextureGPULoadRequest, qzTextureGPUDeleteRequest>(queued);
}

// The texture request allocates no pixel memory of its own, so it reports what the image request
// needs.
std::uint64_t qzTextureGPULoadRequest::getThreadCPUMemoryAllocation() const {
  return mImageRequest ? mImageRequest->getThreadCPUMemoryAllocation() : 0;
}

bool qzTextureGPULoadRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeDynamicResourceRequest(findResource(true), false, false);
}

// Unlike the buffer loads this returns true on every path: a texture is not split into fragments,
// and a failed upload is not tried again.
bool qzTextureGPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                             bool force) {
  auto* texture = dynamic_cast<qzTexture*>(resource);
  // A texture already on the card is not uploaded twice.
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
  // Stays 0 unless a renderer call creates a texture, which is how the code below tells success
  // from failure.
  std::uint32_t name = 0;
  switch (mHandler.mDimension) {
  case 1:
  case 3:
    if (data)
      renderer->onLoad1D3DTexture(name, format, data, bytes, size, mHandler.mDimension, mHandler.mMipLevels,
                                  mHandler.mAnisotropy, mHandler.mBorderColor, wrap, filter);
    break;
  case 2:
    // Mode 0 uploads the single image, mode 2 has the mipmaps generated from it, and mode 1 takes
    // each level from a mipmap image request.
    if (mHandler.mMipMapMode == 0 && data) {
      renderer->onLoad2DTextureWithoutMipMaping(name, format, data, bytes, size, 2, mHandler.mMipLevels,
                                                mHandler.mAnisotropy, mHandler.mBorderColor, wrap, filter);
    } else if (mHandler.mMipMapMode == 2 && data) {
      renderer->onLoad2DTextureWithAutomaticMipMaping(name, format, data, bytes, size, 2, mHandler.mMipLevels,
                                                      mHandler.mAnisotropy, mHandler.mBorderColor, wrap, filter);
    } else if (mHandler.mMipMapMode == 1) {
      if (auto* mip = dynamic_cast<qzMipMapImageCPULoadRequest*>(mImageRequest.get())) {
        // The index runs over both the request's data and the handler's levels, so the smaller
        // count is the limit: 5 and 4 give 4 levels.
        const int count = std::min(mip->getNbMipMaps(), mip->getHandler().getLevelCount());
        // A negative count would become a huge size when converted to std::size_t, hence the clamp
        // to 0.
        std::vector<qzGLRenderer::LevelData> levels(std::size_t(std::max(count, 0)));
        bool complete = count > 0;
        for (int level = 0; level < count; ++level) {
          qzGLRenderer::LevelData& out = levels[std::size_t(level)];
          out.mData = mip->getDatas()[level];
          out.mBytes = std::size_t(mip->getHandler().getImageHandler(level).mCPUSize);
          // The bounds hold three values per level: level 2 has its width at index 6 and its
          // height at 7.
          out.mWidth = mip->getTexBounds()[3 * level];
          out.mHeight = mip->getTexBounds()[3 * level + 1];
          complete = complete && out.mData != nullptr;
        }
        // One level without data stops the whole upload, so no texture with a gap in its chain is
        // made.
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
  // Must follow the upload, which reads through pointers taken from this request. It runs even
  // when no texture was created, so that the block read is still dealt with.
  if (mImageRequest) mImageRequest->finalizeDynamicResourceRequest(image, keep, force);
  return true;
}

} // namespace qz
