/*
 * Records what is needed to load a mip-map image without holding the image itself: one handler per
 * level and the total CPU size.
 */
#include <qzSceneGraph/qzMipMapImageHandler.h>

#include <qzSceneGraph/qzMipMapImage.h>

namespace qz {

void qzMipMapImageHandler::setMipImageHandler(const qzMipMapImage& image) {
  mImageHandlers.clear();
  mImageHandlers.emplace_back(static_cast<const qzImage&>(image));
  // Null levels get an empty handler, so entry k + 1 still stands for level entry k, the numbering
  // that mipMapLevelImage uses.
  for (const qzPointer<qzImage>& level : image.getMipMapImages())
    mImageHandlers.push_back(level ? qzImageHandler(*level) : qzImageHandler());
  mCPUSize = image.getCPUSize();
  mGPUSize = 0;
}

void qzMipMapImageHandler::setMipImageHandler(const qzMipMapImageHandler& other) {
  if (this == &other) return;
  mCPUSize = other.mCPUSize;
  mGPUSize = other.mGPUSize;
  mImageHandlers = other.mImageHandlers;
}

qzDynamicLoadingResourceHandler* qzMipMapImageHandler::clone() const { return new qzMipMapImageHandler(*this); }

std::uint32_t qzMipMapImageHandler::getResourceHandlerType() const { return qzMipMapImage::msMipMapImageHandlerID; }

} // namespace qz
