/*
 * Frees the index bytes alone; quantity and type stay for a reload.
 */
#include <qzSceneGraph/qzIndexBufferCPUDeleteRequest.h>

#include <qzSceneGraph/qzIndexBuffer.h>

namespace qz {

void qzIndexBufferCPUDeleteRequest::freeData(qzDynamicLoadingResource& resource) {
  static_cast<qzIndexBuffer&>(resource).mData.reset();
}

} // namespace qz
