/*
 * Copies a vertex buffer's sizes, stream offset and file path into the handler, and reports the
 * handler ID of the buffer class as its type.
 */
#include <qzSceneGraph/qzVertexBufferHandler.h>

#include <qzSceneGraph/qzVertexBuffer.h>

namespace qz {

void qzVertexBufferHandler::setBufferHandler(const qzVertexBuffer& buffer) {
  mCPUSize = buffer.getCPUSize();
  mGPUSize = buffer.getGPUSize();
  mStreamOffset = buffer.getStreamOffset();
  mResourceFilePath = buffer.getResourceFilePath();
}

std::uint32_t qzVertexBufferHandler::getResourceHandlerType() const { return qzVertexBuffer::msVertexBufferHandlerID; }

} // namespace qz
