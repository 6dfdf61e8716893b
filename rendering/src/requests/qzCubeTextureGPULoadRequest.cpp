/*
 * Loads the six faces of a cube texture and uploads them as one GL texture. The handler is set
 * first, execute then lets each face request load its pixels, and finalizing gathers the mip
 * levels, uploads them and binds the new name to the texture. The face images are finalized last.
 */
#include <qzRendering/qzCubeTextureGPULoadRequest.h>
#include <qzRendering/TextureID.h>

#include <qzRendering/qzCubeTextureGPUDeleteRequest.h>
#include <array>
#include <vector>

#include "qzGPURequestSupport.h"

namespace qz {

using namespace impl;

qzCubeTextureGPULoadRequest::qzCubeTextureGPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, false);
  // The faces share the client but get id 0, as this request drives them directly.
  for (auto& face : mFaces) face = std::make_unique<qzMipMapImageCPULoadRequest>(client, 0);
}
qzCubeTextureGPULoadRequest::~qzCubeTextureGPULoadRequest() = default;

void qzCubeTextureGPULoadRequest::setCubeTextureHandler(const qzCubeTextureHandler& handler) {
  mHandler.setCubeTextureHandler(handler);
  // Each face request needs its own image handler, so this must precede execute.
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
  // A texture that is already resident keeps its GL object; a second upload would only create
  // another name.
  if (texture == nullptr || texture->isGPUResident()) return true;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (renderer == nullptr) return true;
  // Only the levels every face has are uploaded; a face without pixels
  // uploads nothing.
  int count = std::numeric_limits<int>::max();
  // The smallest count wins, over both loaded levels and handler levels, since the loop below
  // indexes both. Five faces with 10 levels and one with 8 give 8.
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
      // The bounds hold three values per level, so level 2 has its width at index 6 and its height
      // at 7.
      out.mWidth = mFaces[face]->getTexBounds()[3 * level];
      out.mHeight = mFaces[face]->getTexBounds()[3 * level + 1];
      // One missing level cancels the upload of the whole cube.
      complete = complete && out.mData != nullptr;
    }
    // The vector is not resized after this, so the pointer stays valid through the upload.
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
  // The name is still 0 when no upload took place, and then nothing is bound.
  if (name != 0) impl::bindName<TextureID>(*texture, name, &impl::releaseTextureBond, true);
  // Must follow the upload, which reads the face requests' pixels through raw pointers. It also
  // runs when nothing was uploaded.
  for (int face = 0; face < 6; ++face)
    mFaces[std::size_t(face)]->finalizeDynamicResourceRequest(texture->editCubeImage(face), keep, force);
  return true;
}

} // namespace qz
