#include <qzSceneGraph/qzIndexBufferHandler.h>

#include <qzSceneGraph/qzIndexBuffer.h>

namespace qz {

void qzIndexBufferHandler::setBufferHandler(const qzIndexBuffer& buffer) {
  // The load reads this many bytes back: the 32-bit sizes would wrap.
  mCPUSize = buffer.GetByteSize();
  mGPUSize = buffer.GetByteSize();
  mStreamOffset = buffer.getStreamOffset();
  mStreamVersion = buffer.getStreamVersion();
  mResourceFilePath = buffer.getResourceFilePath();
  mIndexType = buffer.GetIndexType();
}

std::uint32_t qzIndexBufferHandler::getResourceHandlerType() const { return qzIndexBuffer::msIndexBufferHandlerID; }

} // namespace qz
