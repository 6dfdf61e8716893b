/*
 * Records where an image's pixels lie in their file and how many bytes they take, so that a
 * request can read them without consulting the image.
 */
#include <qzSceneGraph/qzImageHandler.h>

#include <qzSceneGraph/qzImage.h>

namespace qz {

void qzImageHandler::setImageHandler(const qzImage& image) {
  mCPUSize = image.GetByteSize();
  mGPUSize = 0;
  mStreamOffset = image.getStreamOffset();
  mResourceFilePath = image.getResourceFilePath();
}

void qzImageHandler::setImageHandler(const qzImageHandler& other) {
  *this = other;
  // Images use no GPU memory of their own, whatever the source says.
  mGPUSize = 0;
}

qzDynamicLoadingResourceHandler* qzImageHandler::clone() const {
  auto* copy = new qzImageHandler();
  copy->setImageHandler(*this);
  return copy;
}

std::uint32_t qzImageHandler::getResourceHandlerType() const { return qzImage::msImageHandlerID; }

} // namespace qz
