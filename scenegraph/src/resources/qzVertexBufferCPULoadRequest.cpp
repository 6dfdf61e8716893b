/*
 * Moves a loaded block into its vertex buffer; a null block, or one not from a load, leaves
 * `mData` as it was.
 */
#include <qzSceneGraph/qzVertexBufferCPULoadRequest.h>

#include <qzSceneGraph/qzVertexBuffer.h>

namespace qz {

void qzVertexBufferCPULoadRequest::handOver(qzDynamicLoadingResource& resource, std::unique_ptr<std::byte[]> block,
                                            bool fromLoad) {
  if (fromLoad && block) static_cast<qzVertexBuffer&>(resource).mData = std::move(block);
}

} // namespace qz
