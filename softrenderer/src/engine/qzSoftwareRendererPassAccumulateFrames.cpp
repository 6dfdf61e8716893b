#include <qzSoftwareRenderer/qzSoftwareRendererPassAccumulateFrames.h>

#include <qzSoftwareRenderer/srColorBuffer.h>
#include <qzSoftwareRenderer/srFramesAccumulation.h>

namespace qz {

qzSoftwareRendererPassAccumulateFrames::qzSoftwareRendererPassAccumulateFrames(const std::string& name)
    : qzSoftwareRendererPass(name), accumulation(std::make_unique<sr::srFramesAccumulation>()) {}
qzSoftwareRendererPassAccumulateFrames::~qzSoftwareRendererPassAccumulateFrames() = default;

void qzSoftwareRendererPassAccumulateFrames::run() {
  if (context->frameIndex >= context->noFramesToAccumulate) return;
  const sr::srColorBuffer* current = context->currentFrame;
  sr::srColorBuffer* accumulated = context->accumulatedFrame;
  // Without accumulation the hidden frame is not resized with the view; the
  // averaging reads the current frame's size and would write past it.
  if (current->getBufferWidth() == accumulated->getBufferWidth() &&
      current->getBufferHeight() == accumulated->getBufferHeight()) {
    accumulation->setNoThreads(context->noThreads);
    accumulation->setBuffers(current, accumulated);
    accumulation->addCurrentFrame(context->frameIndex);
  }
  ++context->frameIndex;
}

} // namespace qz
