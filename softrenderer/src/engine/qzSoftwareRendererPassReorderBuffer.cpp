/*
 * Converts the draw buffer from Morton order to row-major order into the current frame, placed at
 * the viewport's origin.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPassReorderBuffer.h>

#include <qzSoftwareRenderer/srBufferMortonToRowMajor.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <algorithm>

namespace qz {

qzSoftwareRendererPassReorderBuffer::qzSoftwareRendererPassReorderBuffer(const std::string& name)
    : qzSoftwareRendererPass(name), reorder(std::make_unique<sr::srBufferMortonToRowMajor>()) {}
qzSoftwareRendererPassReorderBuffer::~qzSoftwareRendererPassReorderBuffer() = default;

void qzSoftwareRendererPassReorderBuffer::run() {
  Wm4::Vector2<int> origin, size;
  context->getEngine()->getViewport(origin, size);
  reorder->setNoThreads(context->noThreads);
  // A negative origin is clamped before the cast: -5 becomes 0, where a bare conversion to
  // unsigned would give 4294967291.
  reorder->setBuffers(context->drawBuffer, context->currentFrame, std::uint32_t(std::max(origin.X(), 0)),
                      std::uint32_t(std::max(origin.Y(), 0)));
  reorder->convertBufferOrdering();
}

} // namespace qz
