/*
 * Frees an image's pixel block; the resource must be a qzImage.
 */
#include <qzSceneGraph/qzImageCPUDeleteRequest.h>

#include <qzSceneGraph/qzImage.h>

namespace qz {

void qzImageCPUDeleteRequest::freeData(qzDynamicLoadingResource& resource) {
  static_cast<qzImage&>(resource).mData.reset();
}

} // namespace qz
