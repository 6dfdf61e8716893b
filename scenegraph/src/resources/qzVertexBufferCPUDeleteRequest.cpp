/*
 * Frees a vertex buffer's CPU copy by resetting the `mData` that owns it.
 */
#include <qzSceneGraph/qzVertexBufferCPUDeleteRequest.h>

#include <qzSceneGraph/qzVertexBuffer.h>

namespace qz {

void qzVertexBufferCPUDeleteRequest::freeData(qzDynamicLoadingResource& resource) {
  static_cast<qzVertexBuffer&>(resource).mData.reset();
}

} // namespace qz
