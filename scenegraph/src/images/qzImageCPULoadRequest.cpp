#include <qzSceneGraph/qzImageCPULoadRequest.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageHandler.h>

#include "qzImageBlocks.h"

namespace qz {

qzDynamicLoadingResourceHandler::ReturnCode qzImageCPULoadRequest::readData(const qzDynamicLoadingDataHandler& handler,
                                                                            std::unique_ptr<std::byte[]>& block) {
  return readFileBlock(handler.mResourceFilePath, handler.mStreamOffset, handler.mCPUSize, block, kPixelSlack);
}

void qzImageCPULoadRequest::handOver(qzDynamicLoadingResource& resource, std::unique_ptr<std::byte[]> block,
                                     bool fromLoad) {
  auto& image = static_cast<qzImage&>(resource);
  if (fromLoad && block && image.GetByteSize() != getHandler().mCPUSize) {
    // The image changed size since the request was made (a conversion, new
    // pixels): the block is not its pixels, and installing it would leave
    // reads of the image's byte size running past its end.
    return;
  }
  image.mData.reset(fromLoad ? toPixels(std::move(block)) : nullptr);
}

} // namespace qz
