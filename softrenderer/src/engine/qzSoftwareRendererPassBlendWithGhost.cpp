/*
 * Hands the ghost and main draw buffers to the depth-driven blending, in that order.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPassBlendWithGhost.h>

#include <qzSoftwareRenderer/srDepthDrivenBlending.h>

namespace qz {

qzSoftwareRendererPassBlendWithGhost::qzSoftwareRendererPassBlendWithGhost(const std::string& name)
    : qzSoftwareRendererPass(name), blending(std::make_unique<sr::srDepthDrivenBlending>()) {}
qzSoftwareRendererPassBlendWithGhost::~qzSoftwareRendererPassBlendWithGhost() = default;

void qzSoftwareRendererPassBlendWithGhost::run() {
  // The ghost buffer exists only once a ghost layer is configured; without it there is nothing to
  // blend.
  if (!context->drawBuffer || !context->ghostDrawBuffer) return;
  blending->setBuffers(context->ghostDrawBuffer, context->drawBuffer);
  blending->setNoThreads(context->noThreads);
  blending->blendBuffers();
}

} // namespace qz
